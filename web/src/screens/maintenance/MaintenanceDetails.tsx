// The focused machine's parts shelf and service log sheet on the Maintenance screen.
import type { MaintenanceView } from "./maintenanceView";
import { Glyph } from "../../workspace/shared/screenControls";

function CellTools(props: {
  addTitle: string;
  onAdd: () => void;
  deleteTitle: string | null;
  onDelete: () => void;
}) {
  return (
    <>
      <button
        type="button"
        className="zuvo-logtool"
        title={props.addTitle}
        aria-label={props.addTitle}
        onClick={props.onAdd}
      >
        <Glyph name="add" />
      </button>
      {props.deleteTitle !== null && (
        <button
          type="button"
          className="zuvo-logtool zuvo-logtool-del"
          title={props.deleteTitle}
          aria-label={props.deleteTitle}
          onClick={props.onDelete}
        >
          <Glyph name="delete" />
        </button>
      )}
    </>
  );
}

export function PartsShelf({ maint }: { maint: MaintenanceView }) {
  return (
    <section className="zuvo-maint-parts">
      <div className="zuvo-maint-caption">
        <Glyph name="inventory_2" /> Parts shelf <span>{maint.partsCount}</span>
        {maint.showDetailActions && maint.openAddPart && (
          <button
            type="button"
            title="Add a part"
            aria-label="Add a part"
            onClick={maint.openAddPart}
          >
            <Glyph name="add" />
          </button>
        )}
      </div>
      {maint.showPartsLoading && (
        <div role="status" aria-label="Parts shelf">
          Loading this machine's parts
        </div>
      )}
      {maint.showPartsError && (
        <div className="zuvo-maint-note">
          Parts unavailable — the cloud read failed.
          <button type="button" onClick={maint.refresh}>
            Look again
          </button>
        </div>
      )}
      {maint.showPartsStale && <div>Could not refresh parts — showing the last read.</div>}
      {maint.showPartsEmpty && <div>{maint.partsEmptyText}</div>}
      <div className="zuvo-maint-tabs">
        {maint.parts.map((tab) => (
          <button
            key={tab.id}
            type="button"
            aria-pressed={tab.pressed}
            onClick={() => maint.onPartTab(tab.index)}
          >
            <Glyph name="inventory_2" /> {tab.title}
          </button>
        ))}
      </div>
      {maint.showPartDetail && (
        <div className="zuvo-maint-part">
          {maint.showPartActions ? (
            <button type="button" title={maint.partTip} onClick={maint.partActions}>
              {maint.partTitle} <Glyph name="edit" /> edit or delete
            </button>
          ) : (
            maint.showPartReadOnly && <strong>{maint.partTitle}</strong>
          )}
          {maint.partRows.map((row) => (
            <div key={row.id}>
              <span>{row.label}</span> <span>{row.value}</span>
            </div>
          ))}
        </div>
      )}
    </section>
  );
}

export function ServiceLogSheet({ maint }: { maint: MaintenanceView }) {
  const editor = maint.logEditor;
  const tools = maint.showLogCellTools;
  return (
    <section className="zuvo-maint-log">
      <div className="zuvo-maint-caption">
        <Glyph name="history_edu" /> Service log <span>{maint.logCount}</span>
      </div>
      {maint.showLogLoading && (
        <div role="status" aria-label="Service log">
          Loading this machine's service log
        </div>
      )}
      {maint.showLogError && (
        <div className="zuvo-maint-note">
          Service log unavailable — the cloud read failed.
          <button type="button" onClick={maint.refresh}>
            Look again
          </button>
        </div>
      )}
      {maint.showLogStale && <div>Could not refresh service log — showing the last read.</div>}
      {maint.showLogTable && (
        <>
          <div className="zuvo-maint-logtools">
            {maint.showLogTools && (
              <>
                <button
                  type="button"
                  title="Add a row at the bottom"
                  aria-label="Add a row at the bottom"
                  onClick={maint.logAddRow}
                >
                  <Glyph name="add" />
                </button>
                <button
                  type="button"
                  title="Add a column on the right"
                  aria-label="Add a column on the right"
                  onClick={maint.logAddColumn}
                >
                  <Glyph name="view_column" />
                </button>
              </>
            )}
            {maint.showLogHint && <span>Click any box to change it</span>}
            {maint.showLogDirty && <strong>UNSAVED CHANGES</strong>}
            {maint.showLogUndo && (
              <button type="button" onClick={maint.logUndo}>
                {maint.logUndoText}
              </button>
            )}
            {maint.showLogSave && (
              <>
                <button type="button" onClick={maint.logCancel}>
                  Cancel
                </button>
                <button
                  type="button"
                  onClick={maint.logSave}
                  style={{ opacity: maint.logSaveOpacity }}
                >
                  {maint.logSaveSpin && <Glyph name="progress_activity" />} {maint.logSaveText}
                </button>
              </>
            )}
          </div>
          {maint.showLogSaveError && <div role="alert">{maint.logSaveError}</div>}
          <div className="zuvo-maint-log-scroll">
            <div className="zuvo-maint-table" style={{ minWidth: maint.logMinWidth }}>
              <div className="zuvo-loghead" style={{ gridTemplateColumns: maint.logGrid }}>
                <span />
                {maint.logHead.map((head) => (
                  <span key={head.id} className="zuvo-logcell zuvo-logcell-head">
                    <input
                      data-log-cell={head.cell}
                      value={head.value}
                      placeholder={head.placeholder}
                      aria-label={head.ariaLabel}
                      readOnly={head.readOnly}
                      onChange={(event) => editor.setLabel(head.index, event.target.value)}
                      onKeyDown={(event) => editor.onKey(event, -1, head.index)}
                    />
                    {tools && (
                      <CellTools
                        addTitle="Add a column after this one"
                        onAdd={() => editor.addColumn(head.index + 1)}
                        deleteTitle={head.showDelete ? "Delete this column" : null}
                        onDelete={() => editor.deleteColumn(head.index)}
                      />
                    )}
                  </span>
                ))}
                <span />
              </div>
              {maint.logRows.map((row) => (
                <div
                  key={row.id}
                  className="zuvo-logrow"
                  style={{ gridTemplateColumns: maint.logGrid }}
                >
                  <span>{row.number}</span>
                  {row.cells.map((cell, columnIndex) => (
                    <span key={cell.columnId} className="zuvo-logcell">
                      <input
                        data-log-cell={cell.cell}
                        value={cell.value}
                        aria-label={cell.ariaLabel}
                        readOnly={!editor.editable}
                        onChange={(event) =>
                          editor.setCell(row.index, cell.columnId, event.target.value)
                        }
                        onKeyDown={(event) => editor.onKey(event, row.index, columnIndex)}
                      />
                    </span>
                  ))}
                  <span>
                    {tools && (
                      <CellTools
                        addTitle="Add a row below this one"
                        onAdd={() => editor.addRow(row.index + 1)}
                        deleteTitle="Delete this row"
                        onDelete={() => editor.deleteRow(row.index)}
                      />
                    )}
                  </span>
                </div>
              ))}
            </div>
          </div>
        </>
      )}
      {maint.showLogEmpty && (
        <div className="zuvo-maint-note">
          <Glyph name="notes" /> {maint.logEmptyText}
          {maint.logEmptyAdd && (
            <button type="button" onClick={maint.logEmptyAdd}>
              <Glyph name="add" /> Write the first entry
            </button>
          )}
        </div>
      )}
    </section>
  );
}
