import "./switch.css";

export interface SwitchProps {
  on: boolean;
  /** The switch's accessible name. */
  label: string;
  toggle: () => void;
  track: string;
  /** How far the knob sits from the start of the track. */
  knob: string;
  knobInk?: string;
  ring?: string;
  title?: string;
  opacity?: number;
  /** A word shown after the switch, such as "On". */
  word?: string;
  wordInk?: string;
  size?: "narrow" | "tall";
}

export function Switch(props: SwitchProps) {
  const button = (
    <button
      type="button"
      role="switch"
      aria-checked={props.on}
      aria-label={props.label}
      title={props.title}
      className={props.size ? `zuvo-switch zuvo-switch-${props.size}` : "zuvo-switch"}
      style={{ background: props.track, boxShadow: props.ring, opacity: props.opacity }}
      onClick={props.toggle}
    >
      <span className="zuvo-switch-knob" style={{ left: props.knob, background: props.knobInk }} />
    </button>
  );
  if (props.word === undefined) return button;
  return (
    <span className="zuvo-switch-wrap">
      {button}
      <span className="zuvo-switch-word" style={{ color: props.wordInk }}>
        {props.word}
      </span>
    </span>
  );
}
