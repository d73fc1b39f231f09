// The one cloud function behind the Performance page. The first build of a month can take most
// of a minute, so a read waits far longer than the usual calls.
import { endpointUrl } from "../../runtime/cloudConfig";
import { abortAfter, postJson, readReplyBody } from "../../runtime/httpClient";

export const OVERVIEW_TIMEOUT_MS = 95_000;
export const OVERVIEW_FAILED_TEXT = "Could not load performance";

/**
 * The answer's body, judged by the status alone; a body that is not JSON reads as empty. A
 * failure throws the answer's `error`.
 */
export async function getFactoryPerformanceOverview(factoryId: string): Promise<unknown> {
  const timer = abortAfter(OVERVIEW_TIMEOUT_MS);
  try {
    const response = await postJson(
      endpointUrl("getFactoryPerformanceOverview"),
      { factory_id: factoryId },
      { signal: timer.signal },
    );
    const body = await readReplyBody(response);
    if (!response.ok) {
      throw new Error(
        typeof body.error === "string" && body.error !== "" ? body.error : OVERVIEW_FAILED_TEXT,
      );
    }
    return body;
  } finally {
    timer.done();
  }
}
