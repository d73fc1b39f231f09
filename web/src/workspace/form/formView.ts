// The form body's controls and lines as the modal carries them to the view.

export interface FormTextControl {
  type: "text";
  label: string;
  value: string;
  placeholder: string;
  fontFamily: string;
  onChange: (text: string) => void;
}

export interface FormTypeOption {
  label: string;
  explain: string;
  chosen: boolean;
  background: string;
  /** "check" on the chosen option. */
  icon: string;
  pick: () => void;
}

export interface FormTypeMenu {
  type: "menu";
  label: string;
  id: string;
  /** The chosen type, or the placeholder. */
  text: string;
  ink: string;
  open: boolean;
  chevronTransform: string;
  toggle: () => void;
  options: FormTypeOption[];
  /** The ring of a missing choice after a submit was tried; empty otherwise. */
  ring: string;
  /** The line under a missing choice while its menu is closed. */
  hint: string;
}

export type FormControl = FormTextControl | FormTypeMenu;

export interface FormFieldView {
  key: string;
  caption: string;
  control: FormControl;
}

export interface FormCellView {
  key: string;
  width: string;
  control: FormControl;
}

export interface FormRowView {
  key: string;
  cells: FormCellView[];
  canRemove: boolean;
  remove: () => void;
  /** A live conflict or a missing choice, under the row. */
  note: string;
}

export interface FormColumnHead {
  caption: string;
  width: string;
}

/** What the form body draws besides the modal's shared fields. */
export interface FormView {
  counterTile: { label: string; value: string } | null;
  columns: FormColumnHead[];
  fields: FormFieldView[];
  rows: FormRowView[];
  check: { label: string; checked: boolean; toggle: () => void } | null;
  /** The guide line's longer explanation, as its tooltip. */
  guideTitle: string;
  addRow: () => void;
}
