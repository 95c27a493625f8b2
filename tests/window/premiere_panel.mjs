// The Premiere panel's side of the local HTTP bridge, played from node for the window
// tests: the client sequence the application expects (greeting, pairing by code, polls of
// the pairing state with the challenge as bearer secret), then the bridge folder's files,
// with the heartbeat kept fresh while the panel is "open". One connection per request,
// with the host the bridge checks and no origin.
import { request } from 'node:http';

const TICKS_PER_SECOND = 254016000000n;

/** Sends one request and resolves {status, body} with the body parsed as JSON. */
function call(port, method, route, { bearer, body } = {}) {
  const payload = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
  const headers = {};
  if (bearer) headers.Authorization = `Bearer ${bearer}`;
  if (payload) {
    headers['Content-Type'] = 'application/json';
    headers['Content-Length'] = payload.length;
  }
  return new Promise((resolve, reject) => {
    const outgoing = request({ host: '127.0.0.1', port, method, path: route, headers, agent: false }, (incoming) => {
      const chunks = [];
      incoming.on('data', (chunk) => chunks.push(chunk));
      incoming.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        let parsed = null;
        try {
          parsed = JSON.parse(text);
        } catch {
          // Left null: the bridge always answers JSON, so a test sees the broken answer.
        }
        resolve({ status: incoming.statusCode, body: parsed });
      });
      incoming.on('error', reject);
    });
    outgoing.on('error', reject);
    outgoing.end(payload);
  });
}

/** A clip request for a recording at 25 fps, `frames` long, as the panel writes it for Use selected clip. */
export function clipRequest(jobId, mediaPath, frames) {
  const ticksPerFrame = TICKS_PER_SECOND / 25n;
  return {
    protocol: 1,
    kind: 'source',
    jobId,
    createdAt: '2026-03-01T10:00:00.000Z',
    source: {
      projectId: 'project-harbour',
      projectPath: '/projects/Harbour.prproj',
      projectName: 'Harbour',
      itemId: 'item-0007',
      name: mediaPath.split('/').at(-1),
      mediaPath,
      durationTicks: String(BigInt(frames) * ticksPerFrame),
      startTicks: '0',
      ticksPerFrame: String(ticksPerFrame),
    },
  };
}

export function httpPanel(port) {
  let challenge = null;
  let beating = null;
  const authorised = (method, route, body) => call(port, method, route, { bearer: challenge, body });
  const panel = {
    hello: () => call(port, 'GET', '/hello'),
    /** Asks to pair; the challenge is the bearer secret from now on. Resolves the code to compare. */
    async pair() {
      const answer = await call(port, 'POST', '/pair', { body: { transportProtocol: 1 } });
      if (answer.status !== 200) throw new Error(`pairing refused: ${JSON.stringify(answer)}`);
      challenge = answer.body.challenge;
      return answer.body.code;
    },
    pairState: async () => (await call(port, 'GET', '/pair', { bearer: challenge })).body.state,
    list: () => authorised('GET', '/files'),
    get: (name) => authorised('GET', `/files/${name}`),
    put: (name, content) => authorised('PUT', `/files/${name}`, content),
    /** Writes the heartbeat now and every 2 s, so the application sees the panel connected. */
    async open() {
      const beat = () => panel.put('panel.json', { protocol: 1, updatedAt: Math.floor(Date.now() / 1000), panelVersion: '1.4.0', premiereVersion: '25.1.0' });
      const first = await beat();
      if (first.status !== 200) throw new Error(`heartbeat refused: ${JSON.stringify(first)}`);
      beating = setInterval(() => void beat().catch(() => {}), 2000);
    },
    close() {
      clearInterval(beating);
      beating = null;
    },
  };
  return panel;
}
