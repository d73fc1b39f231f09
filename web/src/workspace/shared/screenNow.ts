import { createContext, useContext } from "react";

/**
 * Screen now for the figures that follow the clock on their own (a card's last-seen age), so
 * a tick redraws those few words and not the cards around them. Outside a provider there is
 * no time, and such a figure shows none.
 */
export const ScreenNow = createContext<number>(Number.NaN);

export const useScreenNow = (): number => useContext(ScreenNow);
