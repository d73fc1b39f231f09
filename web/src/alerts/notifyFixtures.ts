import { defaultNotifyPrefs, type NotifyPrefs } from "./notifyPrefs";

/** Pop-ups for faults and rolls, shown whether or not the window is in sight; then the change. */
export function popUpPrefs(change: (prefs: NotifyPrefs) => void = () => {}): NotifyPrefs {
  const prefs = defaultNotifyPrefs();
  prefs.kinds.fault = true;
  prefs.kinds.roll = true;
  prefs.onlyWhenHidden = false;
  change(prefs);
  return prefs;
}
