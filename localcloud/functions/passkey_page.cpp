// /passkey.html: the web application's page that the app's browser hand-off
// opens. It asks for the app's two digits, runs the browser's own passkey
// prompt and posts the answer by the address's key. The page and its one
// script are built in; they load nothing else and talk to this origin only.
#include <openssl/evp.h>

#include "common/crypto.hpp"
#include "functions/passkey_handoffs.hpp"

namespace lc::functions {
namespace {
namespace http = server::http;

// These exact bytes are both placed in the page and hashed for its policy. Editing the style here
// keeps the two in step, because style_hash runs on the same constant.
constexpr std::string_view kStyle = R"css(
body{font:16px/1.45 system-ui,sans-serif;background:#f4f5f7;color:#1d2430;margin:0}
main{max-width:420px;margin:12vh auto;background:#fff;border-radius:14px;padding:28px 32px;box-shadow:0 6px 28px #0002}
h1{font-size:22px;margin:0 0 10px}
p{margin:0 0 14px}
input{font-size:28px;width:3.2em;text-align:center;letter-spacing:.2em;padding:6px;border:1px solid #b7bfcc;border-radius:8px}
button{font-size:16px;padding:9px 18px;border-radius:8px;border:0;background:#2457d6;color:#fff;margin-left:10px}
button:disabled{opacity:.6}
#status{min-height:1.5em;color:#a2321b}
#code{font-size:36px;letter-spacing:.25em;font-weight:600}
.note{font-size:13px;color:#5a6474}
)css";

// Must end directly after the opening style tag, and kHtmlBody must begin with the closing one.
// Even a line break added between them and kStyle would change the hashed content, and the browser
// would then drop the style.
constexpr std::string_view kHtmlHead = R"html(<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Zuvo passkey</title><style>)html";

// Both sections start hidden; the script shows "ask" once the server has accepted the key, and
// "confirm" only when a code has to be typed in the app. The script finds its elements by id, so
// an id renamed here must be renamed there. The script is loaded by address because the policy
// allows no inline script.
constexpr std::string_view kHtmlBody = R"html(</style></head>
<body><main>
<h1 id="title">Zuvo passkey</h1>
<section id="ask" hidden>
<p id="ask-text">Type the number the Zuvo app shows.</p>
<form id="number-form"><input id="number" inputmode="numeric" maxlength="2" autocomplete="off" aria-label="The number the app shows"><button id="go" type="submit">Continue</button></form>
</section>
<section id="confirm" hidden>
<p>Type this code in the Zuvo app:</p><p id="code"></p>
</section>
<p id="status" role="status"></p>
<p class="note">Only use this page when the Zuvo app on your own computer opened it. ZUVO staff will never ask you for the number.</p>
</main><script src="/passkey.js"></script></body></html>
)html";

// Without a key of 32 lowercase hex digits the page stops before any request. Otherwise it posts
// open, whose answer sets the purpose, then number, then the browser's prompt, then finish. Binary
// values travel as unpadded base64url: b64 encodes them and bytes decodes them. A typed "07" is
// sent as the integer 7, as the server expects. Replies 404 and 410 end the page; other errors,
// such as a wrong number or a dismissed prompt, keep the form for another try. Each retry sends
// the number again and so gets new options.
constexpr std::string_view kScript = R"js('use strict';
(() => {
  const key = (/^#h=([0-9a-f]{32})$/.exec(location.hash) || [])[1] || '';
  const el = (id) => document.getElementById(id);
  const say = (text) => { el('status').textContent = text; };
  const b64 = (buffer) => {
    const bytes = new Uint8Array(buffer instanceof ArrayBuffer ? buffer : buffer.buffer);
    let text = '';
    for (const b of bytes) text += String.fromCharCode(b);
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  };
  const bytes = (text) => {
    const plain = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    return Uint8Array.from(plain, (c) => c.charCodeAt(0));
  };
  const post = async (body) => {
    let reply;
    try {
      reply = await fetch('/functions/passkeyPage', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ ...body, h: key }),
      });
    } catch {
      throw new Error('This page could not reach Zuvo. Check the connection and try again.');
    }
    const answer = await reply.json().catch(() => ({}));
    if (!reply.ok || answer.ok === false) {
      const error = new Error(answer.error || 'That did not work. Start again in the app.');
      error.status = reply.status;
      throw error;
    }
    return answer;
  };
  const descriptors = (list) => (list || []).map((d) => ({ ...d, id: bytes(d.id) }));
  const prompt = (purpose, o) => {
    if (purpose === 'add') {
      return navigator.credentials.create({ publicKey: {
        ...o, challenge: bytes(o.challenge), user: { ...o.user, id: bytes(o.user.id) },
        excludeCredentials: descriptors(o.excludeCredentials) } });
    }
    return navigator.credentials.get({ publicKey: {
      ...o, challenge: bytes(o.challenge), allowCredentials: descriptors(o.allowCredentials) } });
  };
  const encode = (c) => {
    const r = c.response;
    const response = { clientDataJSON: b64(r.clientDataJSON) };
    if (r.attestationObject) {
      response.attestationObject = b64(r.attestationObject);
      response.transports = r.getTransports ? r.getTransports() : [];
    } else {
      response.authenticatorData = b64(r.authenticatorData);
      response.signature = b64(r.signature);
      if (r.userHandle) response.userHandle = b64(r.userHandle);
    }
    return { id: c.id, rawId: b64(c.rawId), type: c.type,
      clientExtensionResults: c.getClientExtensionResults ? c.getClientExtensionResults() : {},
      response };
  };
  const end = (text) => { el('ask').hidden = true; say(text); };
  const done = (answer) => {
    if (answer.state === 'confirm') {
      el('ask').hidden = true;
      el('confirm').hidden = false;
      el('code').textContent = answer.code;
      say('');
      return;
    }
    end(answer.purpose === 'add'
      ? 'Passkey added. You can close this page and go back to the app.'
      : 'Passkey confirmed. You can close this page: the app signs you in.');
    el('status').style.color = '#1c6b35';
  };
  let purpose = 'sign_in';
  const run = async (number) => {
    const step = await post({ action: 'number', number });
    let credential;
    try {
      credential = await prompt(purpose, step.options);
    } catch (error) {
      throw new Error(error && error.name === 'InvalidStateError'
        ? 'This passkey is already on your account.'
        : 'No passkey was used. Type the number again when you are ready.');
    }
    if (!credential) throw new Error('No passkey was used. Type the number again when you are ready.');
    done(await post({ action: 'finish', challenge_id: step.challenge_id, response: encode(credential) }));
  };
  el('number-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    const typed = el('number').value.trim();
    if (!/^\d{1,2}$/.test(typed)) { say('Type the two digits the app shows.'); return; }
    el('go').disabled = true;
    say('');
    try {
      await run(Number(typed));
    } catch (error) {
      if (error.status === 410 || error.status === 404) end(error.message);
      else { say(error.message); el('number').value = ''; }
    } finally {
      el('go').disabled = false;
    }
  });
  if (!key) { say('This address is not complete. Start again in the Zuvo app.'); return; }
  if (!window.PublicKeyCredential) { say('This browser cannot use passkeys.'); return; }
  post({ action: 'open' }).then((answer) => {
    purpose = answer.purpose;
    el('title').textContent = purpose === 'add' ? 'Make your Zuvo passkey' : 'Sign in to Zuvo';
    el('ask').hidden = false;
    el('number').focus();
  }, (error) => end(error.message));
})();
)js";

// Produces the value for the policy's 'sha256-...' source, which lets the browser accept this one
// inline style without allowing inline styles in general.
std::string style_hash() {
  // A SHA-256 digest is 32 bytes, so the buffer fits exactly and the length output can be left
  // null.
  unsigned char digest[32];
  EVP_Digest(kStyle.data(), kStyle.size(), digest, nullptr, EVP_sha256(),
             nullptr);
  // The length is given explicitly because the digest may contain zero bytes, which would cut
  // short a view made from a C string.
  return crypto::base64_encode(
      std::string_view(reinterpret_cast<const char *>(digest), 32),
      crypto::Base64::Standard);
}

// Gives the page and its script the same headers, so neither can be served without the policy.
server::Response page(http::status st, const char *type, std::string body,
                      const std::string &policy) {
  auto res = server::text_response(st, type, std::move(body));
  res.set("Content-Security-Policy", policy);
  // Makes the browser keep to the declared type, which matters for the script: it must be sent as
  // JavaScript to run.
  res.set("X-Content-Type-Options", "nosniff");
  res.set("Referrer-Policy", "no-referrer");
  // Keeps browsers from storing either response, so a changed script is not paired with an older
  // cached page.
  res.set(http::field::cache_control, "no-store");
  return res;
}

} // namespace

void mount_passkey_page(server::Services &s) {
  // Everything is refused by default, then the script, its requests to this origin and the hashed
  // style are let in. form-action 'none' does not disturb the number form, because the script
  // cancels the normal submit and uses fetch. frame-ancestors 'none' keeps other sites from
  // showing the page inside a frame.
  const std::string policy =
      "default-src 'none'; script-src 'self'; connect-src 'self'; "
      "style-src 'sha256-" +
      style_hash() +
      "'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
  // The three parts are joined with nothing between them, as the style hash requires.
  const std::string html =
      std::string(kHtmlHead) + std::string(kStyle) + std::string(kHtmlBody);
  s.router.add(server::Match::exact("/passkey.html", {http::verb::get}),
               [html, policy](const server::Incoming &) {
                 return page(http::status::ok, "text/html; charset=utf-8", html,
                             policy);
               });
  // The path must match the src in kHtmlBody, and it has to be on the same origin for script-src
  // 'self' to accept it.
  s.router.add(server::Match::exact("/passkey.js", {http::verb::get}),
               [policy](const server::Incoming &) {
                 return page(http::status::ok, "text/javascript; charset=utf-8",
                             std::string(kScript), policy);
               });
}

} // namespace lc::functions
