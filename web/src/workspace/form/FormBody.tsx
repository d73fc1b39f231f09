import type { ModalModel } from "../dialog/modalModel";
import type { FormControl, FormTypeMenu, FormView } from "./formView";
import "./form.css";

/** A row shows its menu's hint under the whole row, so a cell leaves it out. */
function TypeMenu({ menu, withHint }: { menu: FormTypeMenu; withHint: boolean }) {
  return (
    <div className="zuvo-form-menu">
      <button
        type="button"
        className="zuvo-form-menu-button"
        data-elev="in"
        aria-label={menu.label || undefined}
        aria-haspopup="listbox"
        aria-expanded={menu.open}
        style={{ color: menu.ink, boxShadow: menu.ring || undefined }}
        onClick={menu.toggle}
      >
        <span className="zuvo-form-menu-text">{menu.text}</span>
        <span className="ms" aria-hidden="true" style={{ transform: menu.chevronTransform }}>
          expand_more
        </span>
      </button>
      {menu.open && (
        <div className="zuvo-form-menu-list" role="listbox" data-elev="raise">
          {menu.options.map((option) => (
            <button
              key={option.label}
              type="button"
              role="option"
              aria-selected={option.chosen}
              className="zuvo-form-menu-option dcv-h13"
              style={{ background: option.background }}
              onClick={option.pick}
            >
              <span className="zuvo-form-menu-option-text">
                <span className="zuvo-form-menu-option-label">{option.label}</span>
                <span className="zuvo-form-menu-option-explain">{option.explain}</span>
              </span>
              <span className="ms" aria-hidden="true">
                {option.icon}
              </span>
            </button>
          ))}
        </div>
      )}
      {withHint && menu.hint && <div className="zuvo-form-hint">{menu.hint}</div>}
    </div>
  );
}

function Control({ control, inRow = false }: { control: FormControl; inRow?: boolean }) {
  if (control.type === "menu") return <TypeMenu menu={control} withHint={!inRow} />;
  return (
    <input
      className="zuvo-form-input"
      data-elev="in"
      aria-label={control.label || control.placeholder || undefined}
      value={control.value}
      placeholder={control.placeholder}
      style={{ fontFamily: control.fontFamily }}
      onChange={(e) => control.onChange(e.target.value)}
    />
  );
}

const columnStyle = (width: string) => (width ? { flex: `0 0 ${width}` } : { flex: "1 1 0" });

function Rows({ form }: { form: FormView }) {
  return (
    <div className="zuvo-form-rows">
      {form.columns.length > 0 && (
        <div className="zuvo-form-row zuvo-form-row-head" aria-hidden="true">
          {form.columns.map((column, i) => (
            <span key={i} className="zuvo-form-caption" style={columnStyle(column.width)}>
              {column.caption}
            </span>
          ))}
          <span className="zuvo-form-row-tool" />
        </div>
      )}
      {form.rows.map((row) => (
        <div key={row.key} className="zuvo-form-row-block">
          <div className="zuvo-form-row">
            {row.cells.map((cell) => (
              <div key={cell.key} className="zuvo-form-cell" style={columnStyle(cell.width)}>
                <Control control={cell.control} inRow />
              </div>
            ))}
            <span className="zuvo-form-row-tool">
              {row.canRemove && (
                <button
                  type="button"
                  className="zuvo-form-remove dcv-h22"
                  aria-label="Remove row"
                  onClick={row.remove}
                >
                  <span className="ms" aria-hidden="true">
                    delete
                  </span>
                </button>
              )}
            </span>
          </div>
          {row.note && <div className="zuvo-form-hint">{row.note}</div>}
        </div>
      ))}
    </div>
  );
}

/** The open form: counter tile, fields, rows, check box and the result or guide line. */
export function FormBody({ model }: { model: ModalModel }) {
  const form = model.form;
  if (!form) return null;
  return (
    <div className="zuvo-form">
      {form.counterTile && (
        <div className="zuvo-form-counter" data-elev="in">
          <span className="ms" aria-hidden="true">
            speed
          </span>
          <div>
            <div className="zuvo-form-caption">{form.counterTile.label}</div>
            <div className="zuvo-form-counter-value">{form.counterTile.value}</div>
          </div>
        </div>
      )}
      {form.fields.map((field) => (
        <div key={field.key} className="zuvo-form-field">
          <div className="zuvo-form-caption">{field.caption}</div>
          <Control control={field.control} />
        </div>
      ))}
      {form.rows.length > 0 && <Rows form={form} />}
      {form.check && (
        <button
          type="button"
          role="checkbox"
          aria-checked={form.check.checked}
          className="zuvo-form-check"
          onClick={form.check.toggle}
        >
          <span
            className="zuvo-form-check-box"
            data-checked={form.check.checked}
            data-elev={form.check.checked ? undefined : "in"}
          >
            {form.check.checked && (
              <span className="ms" aria-hidden="true">
                check
              </span>
            )}
          </span>
          {form.check.label}
        </button>
      )}
      {model.hasResult ? (
        <div
          className="zuvo-form-result"
          role={model.resultRole}
          style={{ color: model.noteInk, animation: model.resultAnim }}
        >
          <span className="ms" aria-hidden="true">
            {model.resultIcon}
          </span>
          {model.note}
        </div>
      ) : (
        model.hasGuide && (
          <div className="zuvo-form-guide" title={form.guideTitle || undefined}>
            {model.formNote}
          </div>
        )
      )}
    </div>
  );
}

/** "Add row" for forms with rows, "Cancel" and the main button. */
export function FormFooter({ model, onCancel }: { model: ModalModel; onCancel: () => void }) {
  const form = model.form;
  if (!form) return null;
  return (
    <div className="zuvo-form-footer">
      {model.hasRows && (
        <button
          type="button"
          className="zuv-btn zuv-btn-m zuv-btn-secondary dcv-h2 zuvo-form-add"
          onClick={form.addRow}
        >
          <span className="ms" aria-hidden="true">
            add
          </span>
          Add row
        </button>
      )}
      <button
        type="button"
        className="zuv-btn zuv-btn-m zuv-btn-secondary dcv-h2"
        onClick={onCancel}
      >
        Cancel
      </button>
      <button
        type="button"
        className="zuv-btn zuv-btn-m zuv-btn-primary dcv-h16 zuvo-form-main"
        aria-busy={model.primaryBusy}
        style={{ opacity: model.primaryOpacity }}
        onClick={model.submit}
      >
        {model.primaryIcon && (
          <span className="ms" aria-hidden="true" style={{ animation: model.primarySpin }}>
            {model.primaryIcon}
          </span>
        )}
        {model.primaryLabel}
      </button>
    </div>
  );
}
