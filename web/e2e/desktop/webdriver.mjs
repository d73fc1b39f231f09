// What the desktop suites share: WebDriver calls and a list of named checks.

/** A caller of one WebKitWebDriver; answers the `value` of each reply. */
export function webDriver(driver) {
  return async function wd(method, path, body) {
    const res = await fetch(driver + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  };
}

/** Named checks printed as they run; `finish` ends the process with their outcome. */
export function checks() {
  const results = [];
  return {
    check(name, ok, detail) {
      results.push(ok);
      console.log(`${ok ? "ok" : "FAILED"} - ${name}${ok ? "" : ": " + detail}`);
    },
    finish() {
      const failed = results.filter((r) => !r).length;
      console.log(`${results.length - failed} passed, ${failed} failed`);
      process.exit(failed ? 1 : 0);
    },
  };
}
