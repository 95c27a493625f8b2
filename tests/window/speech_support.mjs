// What the real-window tests of transcription need besides the application: a resource
// folder whose speech tool is the stand-in, a small speech model served from loopback with
// byte ranges (as curl resumes), and the catalogue file that points the application at it.
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, symlinkSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { buildDir, sleep } from './harness.mjs';

export const standInTool = path.join(buildDir, 'tools', 'whisper-stand-in', 'whisper-cli-stand-in');

/**
 * A resource folder holding resources/whisper/{ffmpeg, ffprobe, whisper-cli}, the last a
 * link to the stand-in. `scenario(object)` writes the stand-in's scenario file beside the
 * link (read again by every run); `callLog` is where the stand-in appends its arguments.
 */
export function speechResources(parent) {
  const root = mkdtempSync(path.join(parent, 'resources-'));
  const tools = path.join(root, 'resources', 'whisper');
  mkdirSync(tools, { recursive: true });
  symlinkSync('/usr/bin/ffmpeg', path.join(tools, 'ffmpeg'));
  symlinkSync('/usr/bin/ffprobe', path.join(tools, 'ffprobe'));
  const tool = path.join(tools, 'whisper-cli');
  symlinkSync(standInTool, tool);
  return {
    root,
    callLog: `${tool}.calls.jsonl`,
    scenario(object) {
      writeFileSync(`${tool}.scenario.json`, JSON.stringify(object));
    },
  };
}

/** Bytes that differ from position to position, so a misplaced resume breaks the digest. */
export function modelBytes(size) {
  const bytes = Buffer.alloc(size);
  let state = 2463534242;
  for (let i = 0; i < size; i++) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    bytes[i] = state & 0xff;
  }
  return bytes;
}

/**
 * Serves `files` ({name: Buffer}) on 127.0.0.1 with single byte ranges ("bytes=N-" and
 * "bytes=N-M"). Each answer is sent in `chunks` pieces `chunkDelayMs` apart, so that a
 * download lasts long enough to be seen. `requests` lists {path, range} in order.
 */
export async function startModelServer(files, { chunks = 1, chunkDelayMs = 0 } = {}) {
  const requests = [];
  const server = createServer(async (request, response) => {
    const range = request.headers.range ?? null;
    requests.push({ path: request.url, range });
    const body = files[decodeURIComponent(request.url.slice(1))];
    if (request.method !== 'GET' || !body) {
      response.writeHead(404).end();
      return;
    }
    let start = 0;
    let end = body.length - 1;
    let status = 200;
    if (range) {
      const match = /^bytes=(\d+)-(\d*)$/.exec(range);
      if (!match || Number(match[1]) >= body.length) {
        response.writeHead(416, { 'content-range': `bytes */${body.length}` }).end();
        return;
      }
      start = Number(match[1]);
      if (match[2] !== '') end = Math.min(end, Number(match[2]));
      status = 206;
    }
    const part = body.subarray(start, end + 1);
    response.writeHead(status, {
      'content-type': 'application/octet-stream',
      'content-length': part.length,
      'accept-ranges': 'bytes',
      ...(status === 206 ? { 'content-range': `bytes ${start}-${end}/${body.length}` } : {}),
    });
    const piece = Math.ceil(part.length / chunks);
    for (let offset = 0; offset < part.length; offset += piece) {
      if (response.destroyed) return;
      response.write(part.subarray(offset, offset + piece));
      // The premise of a slow download: the stand-in pauses between pieces as a slow server would.
      if (chunkDelayMs > 0) await sleep(chunkDelayMs);
    }
    response.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    requests,
    address: (name) => `http://127.0.0.1:${port}/${encodeURIComponent(name)}`,
    stop: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}

/** Writes the catalogue file naming `model` (bytes) under `id`, downloaded from `address`. */
export function writeCatalogue(file, { id, fileName, bytes, address }) {
  const sha256 = createHash('sha256').update(bytes).digest('hex');
  writeFileSync(file, JSON.stringify([{ id, fileName, size: bytes.length, sha256, url: address }]));
  return file;
}

/** Runs ffmpeg with `args` (after -v error -y); throws with its message when it fails. */
export function ffmpeg(args) {
  const run = spawnSync('ffmpeg', ['-v', 'error', '-y', ...args], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`ffmpeg failed: ${run.stderr}`);
}

/** A 6-second recording: video, then two audio tracks (streams 1 and 2) of which the second is the default. */
export function writeTwoTrackRecording(file) {
  ffmpeg([
    '-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=25:duration=6',
    '-f', 'lavfi', '-i', 'sine=frequency=220:duration=6',
    '-f', 'lavfi', '-i', 'sine=frequency=440:duration=6',
    '-map', '0:v', '-map', '1:a', '-map', '2:a',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac',
    '-disposition:a:0', '0', '-disposition:a:1', 'default', file,
  ]);
  return file;
}
