// The document store's channel library answers a failed request by loading an image from a
// fixed outside host, to tell "no internet" from "server down". It only feeds the library's own
// statistics, and the product reaches no host but the cloud it is configured for, so the build
// takes the probe out. The library offers no setting for it.
import type { Plugin } from "vite";

const PROBE_HOST = "www.google.com/images/cleardot.gif";
// `if(2==code){…load the image…}else ` ahead of the statistics call the other codes make.
const PROBE = /if\(2==\w+\)\{[^{}]*www\.google\.com\/images\/cleardot\.gif[^{}]*\}else /;

/** The module without the probe; an unknown shape of it stops the build rather than ship it. */
export function withoutNetworkProbe(code: string, id: string): string {
  if (!code.includes(PROBE_HOST)) return code;
  const out = code.replace(PROBE, "");
  if (out.includes(PROBE_HOST))
    throw new Error(`${id} probes ${PROBE_HOST} in a form this build does not know`);
  return out;
}

export function noNetworkProbe(): Plugin {
  return {
    name: "zuvo-no-network-probe",
    transform(code, id) {
      if (!id.includes("/@firebase/webchannel-wrapper/")) return null;
      const out = withoutNetworkProbe(code, id);
      return out === code ? null : { code: out, map: null };
    },
  };
}
