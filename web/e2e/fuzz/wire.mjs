// Raw loopback clients for the fuzz suite: HTTP bytes as a hostile client sends them,
// and a WebSocket client that writes frames by hand (masking, lengths, opcodes) and
// reports the close code the server answers with.
import { randomBytes } from "node:crypto";
import { readFile } from "node:fs/promises";
import { connect } from "node:net";

/** The port of an http://127.0.0.1:N origin. */
export const portOf = (origin) => Number(new URL(origin).port);

/** A plain socket to the cloud, open once connected. */
export function openSocket(origin) {
  return new Promise((resolve, reject) => {
    const socket = connect(portOf(origin), "127.0.0.1", () => resolve(socket));
    socket.once("error", reject);
  });
}

/**
 * Sends bytes and answers what comes back before the server closes, or by `timeoutMs`
 * ({ text, closed }). `halfClose` ends the sending side once the bytes are out.
 */
export async function exchange(origin, bytes, { halfClose = false, timeoutMs = 5000 } = {}) {
  const socket = await openSocket(origin);
  return new Promise((resolve) => {
    const chunks = [];
    let closed = false;
    const finish = () => {
      clearTimeout(timer);
      socket.destroy();
      resolve({ text: Buffer.concat(chunks).toString("latin1"), closed });
    };
    const timer = setTimeout(finish, timeoutMs);
    socket.on("data", (d) => chunks.push(d));
    socket.on("error", () => {});
    socket.on("close", () => {
      closed = true;
      finish();
    });
    socket.write(bytes, () => halfClose && socket.end());
  });
}

/** The status of the first response line, or 0 when none came. */
export const statusOf = (text) => Number(/^HTTP\/1\.1 (\d{3}) /.exec(text)?.[1] ?? 0);

/** One client frame: masked unless told otherwise, with a length field that may lie. */
export function frame(opcode, payload, { fin = true, mask = true, claimedLength } = {}) {
  const data = Buffer.isBuffer(payload) ? payload : Buffer.from(payload);
  const length = claimedLength ?? BigInt(data.length);
  const head = [(fin ? 0x80 : 0) | opcode];
  const maskBit = mask ? 0x80 : 0;
  let ext = Buffer.alloc(0);
  if (length < 126n) head.push(maskBit | Number(length));
  else if (length < 65536n) {
    head.push(maskBit | 126);
    ext = Buffer.alloc(2);
    ext.writeUInt16BE(Number(length));
  } else {
    head.push(maskBit | 127);
    ext = Buffer.alloc(8);
    ext.writeBigUInt64BE(length);
  }
  if (!mask) return Buffer.concat([Buffer.from(head), ext, data]);
  const key = randomBytes(4);
  const masked = Buffer.alloc(data.length);
  for (let i = 0; i < data.length; i++) masked[i] = data[i] ^ key[i & 3];
  return Buffer.concat([Buffer.from(head), ext, key, masked]);
}

/**
 * A WebSocket to `path` after a real upgrade. `closed` resolves with the close code of
 * the server's close frame, or "dropped" when the connection ends without one.
 */
export async function openWebSocket(origin, path) {
  const socket = await openSocket(origin);
  socket.on("error", () => {});
  const key = randomBytes(16).toString("base64");
  socket.write(
    `GET ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
      `Sec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`,
  );
  let buffer = Buffer.alloc(0);
  let upgraded = false;
  const messages = [];
  let resolveUpgrade, resolveClosed;
  const upgrade = new Promise((r) => (resolveUpgrade = r));
  const closed = new Promise((r) => (resolveClosed = r));
  socket.on("close", () => {
    resolveUpgrade(false);
    resolveClosed("dropped");
  });
  socket.on("data", (d) => {
    buffer = Buffer.concat([buffer, d]);
    if (!upgraded) {
      const end = buffer.indexOf("\r\n\r\n");
      if (end < 0) return;
      upgraded = buffer.subarray(0, 12).toString() === "HTTP/1.1 101";
      buffer = buffer.subarray(end + 4);
      resolveUpgrade(upgraded);
    }
    for (;;) {
      if (buffer.length < 2) return;
      let length = buffer[1] & 0x7f;
      let offset = 2;
      if (length === 126) {
        if (buffer.length < 4) return;
        length = buffer.readUInt16BE(2);
        offset = 4;
      } else if (length === 127) {
        if (buffer.length < 10) return;
        length = Number(buffer.readBigUInt64BE(2));
        offset = 10;
      }
      if (buffer.length < offset + length) return;
      const opcode = buffer[0] & 0x0f;
      const payload = buffer.subarray(offset, offset + length);
      buffer = buffer.subarray(offset + length);
      if (opcode === 0x8) resolveClosed(payload.length >= 2 ? payload.readUInt16BE(0) : "no code");
      else if (opcode === 0x1) messages.push(payload.toString());
    }
  });
  if (!(await upgrade)) throw new Error(`no WebSocket upgrade at ${path}`);
  return {
    messages,
    closed,
    send: (bytes) => new Promise((r) => socket.write(bytes, r)),
    /** Stops reading, as a client that hangs does; `resume` reads on. */
    pause: () => socket.pause(),
    resume: () => socket.resume(),
    destroy: () => socket.destroy(),
  };
}

/** Resident memory of a process, in MiB. */
export async function residentMiB(pid) {
  const status = await readFile(`/proc/${pid}/status`, "utf8");
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) / 1024;
}

/** CPU time a process has used so far, in seconds. */
export async function cpuSeconds(pid) {
  const stat = await readFile(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100; // utime + stime, in ticks
}

/** A small seeded generator, so a failing case can be run again. */
export function seededRandom(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

/** What `promise` settles to, or `otherwise` once `ms` have passed without it. */
export async function within(promise, ms, otherwise) {
  let timer;
  const deadline = new Promise((r) => (timer = setTimeout(() => r(otherwise), ms)));
  try {
    return await Promise.race([promise, deadline]);
  } finally {
    clearTimeout(timer);
  }
}

/**
 * Asks `check` again every `everyMs` until it answers something truthy, and answers that;
 * past `deadlineMs` it answers the last falsy answer.
 */
export async function eventually(check, { deadlineMs = 60_000, everyMs = 100 } = {}) {
  const until = Date.now() + deadlineMs;
  for (;;) {
    const answer = await check();
    if (answer || Date.now() >= until) return answer;
    await new Promise((r) => setTimeout(r, everyMs));
  }
}
