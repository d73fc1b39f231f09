import { decodeBase64url, encodeBase64url } from "./base64url";

// The cloud answers WebAuthn options as JSON with binary members in base64url; the browser wants
// bytes. A member of the wrong shape throws a "DataError", which reads as the generic failure.

type Json = Record<string, unknown>;

function malformed(): Error {
  const error = new Error("The passkey options could not be read.");
  error.name = "DataError";
  return error;
}

function record(value: unknown): Json {
  if (typeof value !== "object" || value === null || Array.isArray(value)) throw malformed();
  return value as Json;
}

function bytes(value: unknown): Uint8Array<ArrayBuffer> {
  if (typeof value !== "string") throw malformed();
  try {
    return decodeBase64url(value) as Uint8Array<ArrayBuffer>;
  } catch {
    throw malformed();
  }
}

function descriptors(value: unknown): PublicKeyCredentialDescriptor[] {
  if (value === undefined) return [];
  if (!Array.isArray(value)) throw malformed();
  return value.map((entry) => {
    const fields = record(entry);
    const descriptor: PublicKeyCredentialDescriptor = {
      type: "public-key",
      id: bytes(fields.id),
    };
    if (Array.isArray(fields.transports)) {
      descriptor.transports = fields.transports.filter(
        (t): t is AuthenticatorTransport => typeof t === "string",
      );
    }
    return descriptor;
  });
}

function optionalNumber(value: unknown): number | undefined {
  if (value === undefined) return undefined;
  if (typeof value !== "number" || !Number.isFinite(value)) throw malformed();
  return value;
}

function optionalText(value: unknown): string | undefined {
  if (value === undefined) return undefined;
  if (typeof value !== "string") throw malformed();
  return value;
}

export function decodeRequestOptions(options: unknown): PublicKeyCredentialRequestOptions {
  const fields = record(options);
  const decoded: PublicKeyCredentialRequestOptions = {
    challenge: bytes(fields.challenge),
    allowCredentials: descriptors(fields.allowCredentials),
  };
  const rpId = optionalText(fields.rpId);
  if (rpId) decoded.rpId = rpId;
  const timeout = optionalNumber(fields.timeout);
  if (timeout !== undefined) decoded.timeout = timeout;
  const verification = optionalText(fields.userVerification);
  if (verification) decoded.userVerification = verification as UserVerificationRequirement;
  return decoded;
}

export function decodeCreationOptions(options: unknown): PublicKeyCredentialCreationOptions {
  const fields = record(options);
  const rp = record(fields.rp);
  const user = record(fields.user);
  if (!Array.isArray(fields.pubKeyCredParams)) throw malformed();
  const decoded: PublicKeyCredentialCreationOptions = {
    challenge: bytes(fields.challenge),
    rp: { name: optionalText(rp.name) ?? "", ...(rp.id ? { id: optionalText(rp.id) } : {}) },
    user: {
      id: bytes(user.id),
      name: optionalText(user.name) ?? "",
      displayName: optionalText(user.displayName) ?? "",
    },
    pubKeyCredParams: fields.pubKeyCredParams.map((entry) => {
      const param = record(entry);
      const alg = optionalNumber(param.alg);
      if (alg === undefined) throw malformed();
      return { type: "public-key" as const, alg };
    }),
    excludeCredentials: descriptors(fields.excludeCredentials),
  };
  const timeout = optionalNumber(fields.timeout);
  if (timeout !== undefined) decoded.timeout = timeout;
  if (fields.authenticatorSelection !== undefined) {
    decoded.authenticatorSelection = record(
      fields.authenticatorSelection,
    ) as AuthenticatorSelectionCriteria;
  }
  const attestation = optionalText(fields.attestation);
  if (attestation) decoded.attestation = attestation as AttestationConveyancePreference;
  return decoded;
}

/** The options' timeout in ms, 0 when they carry none or the options cannot be read. */
export function optionsTimeoutMs(options: unknown): number {
  if (typeof options !== "object" || options === null) return 0;
  const timeout = (options as Json).timeout;
  return typeof timeout === "number" && Number.isFinite(timeout) && timeout > 0 ? timeout : 0;
}

/** The options' relying-party id, "" when none. */
export function optionsRpId(options: unknown): string {
  if (typeof options !== "object" || options === null) return "";
  const rpId = (options as Json).rpId;
  return typeof rpId === "string" ? rpId : "";
}

function optionalBytes(buffer: ArrayBuffer | null | undefined): string | undefined {
  return buffer ? encodeBase64url(buffer) : undefined;
}

/** The credential as the cloud reads it back. */
export function encodeCredential(credential: PublicKeyCredential): Json {
  const response = credential.response;
  const encodedResponse: Json = { clientDataJSON: encodeBase64url(response.clientDataJSON) };
  if ("attestationObject" in response) {
    const attestation = response as AuthenticatorAttestationResponse;
    encodedResponse.attestationObject = encodeBase64url(attestation.attestationObject);
    encodedResponse.transports =
      typeof attestation.getTransports === "function" ? attestation.getTransports() : [];
  } else {
    const assertion = response as AuthenticatorAssertionResponse;
    encodedResponse.authenticatorData = encodeBase64url(assertion.authenticatorData);
    encodedResponse.signature = encodeBase64url(assertion.signature);
    const userHandle = optionalBytes(assertion.userHandle);
    if (userHandle !== undefined) encodedResponse.userHandle = userHandle;
  }
  const encoded: Json = {
    id: credential.id,
    rawId: encodeBase64url(credential.rawId),
    type: credential.type,
    clientExtensionResults:
      typeof credential.getClientExtensionResults === "function"
        ? credential.getClientExtensionResults()
        : {},
    response: encodedResponse,
  };
  if (credential.authenticatorAttachment) {
    encoded.authenticatorAttachment = credential.authenticatorAttachment;
  }
  return encoded;
}
