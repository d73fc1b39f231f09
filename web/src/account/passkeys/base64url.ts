// WebAuthn carries its binary members as base64url text: the URL-safe alphabet, no padding.

const ALPHABET = /^[A-Za-z0-9_-]*$/;

export function encodeBase64url(bytes: ArrayBuffer | ArrayBufferView): string {
  // A view is read through its own window; a bare buffer, from any realm, whole.
  const view = ArrayBuffer.isView(bytes)
    ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength)
    : new Uint8Array(bytes);
  let binary = "";
  for (const byte of view) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

/** Accepts the text with or without its padding; anything else outside the alphabet throws. */
export function decodeBase64url(text: string): Uint8Array {
  const bare = text.replace(/=+$/, "");
  if (!ALPHABET.test(bare) || bare.length % 4 === 1) {
    throw new TypeError("Not base64url text");
  }
  const binary = atob(bare.replace(/-/g, "+").replace(/_/g, "/"));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
