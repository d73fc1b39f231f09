import { useId, type ReactNode } from "react";
import { FormBody, FormFooter } from "../form/FormBody";
import { isHistoryModal, type ModalModel } from "./modalModel";

export interface ModalFrameProps {
  model: ModalModel;
  onClose: () => void;
  /** The body the model's flags chose (best speeds, report set-up or a worker's day); a form draws its own. */
  children?: ReactNode;
  /** The report set-up's footer with its generate button. */
  footer?: ReactNode;
}

/** The frame of the one workspace modal, for every kind the history workspace does not draw. */
export function ModalFrame({ model, onClose, children, footer }: ModalFrameProps) {
  const titleId = useId();
  if (model.display !== "flex" || isHistoryModal(model)) return null;
  const panelClass = ["zuvo-modal", model.historyClass].filter(Boolean).join(" ");
  return (
    <div
      className="zuvo-modal-backdrop"
      style={{ padding: model.backdropPadding }}
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        className={panelClass}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        data-elev="raise"
        data-modal-kind={model.kind || undefined}
        style={{
          width: model.width,
          height: model.height,
          maxWidth: model.maxWidth,
          maxHeight: model.maxHeight,
        }}
      >
        <div className="zuvo-history-header">
          <span className="zuvo-history-header-tile" data-elev="soft">
            <span className="ms" aria-hidden="true">
              {model.icon}
            </span>
          </span>
          <div className="zuvo-history-header-text">
            {model.sub && <div className="zuvo-history-header-sub">{model.sub}</div>}
            <div id={titleId} className="zuvo-history-header-title">
              {model.title}
            </div>
          </div>
          <button
            type="button"
            className="zuvo-history-header-close dcv-h2"
            aria-label="Close"
            onClick={onClose}
          >
            <span className="ms" aria-hidden="true">
              close
            </span>
          </button>
        </div>
        <div className="zuvo-history-body">
          {model.isForm ? <FormBody model={model} /> : children}
        </div>
        {model.isForm && <FormFooter model={model} onCancel={onClose} />}
        {model.isReportCfg && footer && <div className="zuvo-report-setup-footer">{footer}</div>}
      </div>
    </div>
  );
}
