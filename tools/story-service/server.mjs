#!/usr/bin/env node
// A stand-in for the hosted story service on loopback: the api/v1 contract that the page
// relies on, deterministic stories, CORS for the page's origins, scenario controls and a
// log of every request body, so that tests can see exactly what leaves the machine.
//
//   node tools/story-service/server.mjs --port 0 --log <file> [--job fail] [--running-reads 4]
//                                       [--delay-ms 0] [--max-body-bytes 2000000] [--bad-gateway jobs,status]
//
// The first line on standard output is the service's base address.
import { randomBytes } from 'node:crypto';
import { appendFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { pathToFileURL } from 'node:url';
import {
  checkConsentRequest,
  checkCredentialRequest,
  checkJobRequest,
  checkTelemetryRequest,
  ContractError,
} from './contract.mjs';
import { jobStatus, newStory, refinedStory } from './story.mjs';

export const PAGE_ORIGIN = 'orvane-app://localhost';
const TEST_ORIGIN = /^http:\/\/127\.0\.0\.1:\d{1,5}$/;

export const JOB_KINDS = ['complete', 'no-answer', 'fail', 'cancel', 'never-finish', 'complete-without-result'];
export const ROUTES = ['session', 'submit', 'status', 'acknowledge', 'consent', 'telemetry'];

export const TEXTS = {
  access: 'This Orvane install does not have access to the story service. Restart Orvane to connect again.',
  large: 'This request is too large for the story service. Shorten the transcript and try again.',
  notJson: 'The request body is not valid JSON.',
  unknownJob: 'The story service does not know this job.',
  notFound: 'The story service has no such endpoint.',
  method: 'This endpoint does not take that method.',
  badTrace: 'The editorial trace could not be read.',
  noConsent: 'This install does not share usage data.',
};

const BAD_GATEWAY_PAGE = '<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body></html>';

export function defaultScenario() {
  return {
    /** What each new job does once its running reads are over (one of JOB_KINDS). */
    job: 'complete',
    /** How many status reads a job spends running before it ends. */
    runningReads: 4,
    /** The failure text of a failed or cancelled job; the service's own text when unset. */
    error: undefined,
    /** Whether running reads carry a `progress` text. */
    progress: true,
    /** A pause before every API answer. */
    delayMs: 0,
    /** Routes answered with a 502 page that is not JSON. */
    badGateway: [],
    /** Bodies longer than this are refused with 413. */
    maxBodyBytes: 2_000_000,
  };
}

function checkScenario(scenario) {
  if (!JOB_KINDS.includes(scenario.job)) throw new ContractError(`Unknown job kind "${scenario.job}".`);
  if (!Number.isInteger(scenario.runningReads) || scenario.runningReads < 0) throw new ContractError('`runningReads` must be a whole number.');
  if (!Number.isFinite(scenario.delayMs) || scenario.delayMs < 0) throw new ContractError('`delayMs` must be a number.');
  if (!Array.isArray(scenario.badGateway) || scenario.badGateway.some((route) => !ROUTES.includes(route))) {
    throw new ContractError(`\`badGateway\` lists routes among ${ROUTES.join(', ')}.`);
  }
  if (!Number.isInteger(scenario.maxBodyBytes) || scenario.maxBodyBytes < 1) throw new ContractError('`maxBodyBytes` must be a whole number.');
  if (scenario.error !== undefined && typeof scenario.error !== 'string') throw new ContractError('`error` must be text.');
  return scenario;
}

function allowedOrigin(origin) {
  return typeof origin === 'string' && (origin === PAGE_ORIGIN || TEST_ORIGIN.test(origin));
}

function readBody(request, limit) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    request.on('data', (chunk) => {
      size += chunk.length;
      // The rest is read and dropped so that the client gets to read the 413.
      if (size <= limit) chunks.push(chunk);
    });
    request.on('end', () => resolve({ text: Buffer.concat(chunks).toString('utf8'), size }));
    request.on('error', reject);
  });
}

/**
 * Starts the service. Options: port (0 picks one), host, logFile (JSON lines, one per
 * request) and any scenario member. Gives {url, close, log, state, setScenario, reset}.
 */
export async function startStoryService(options = {}) {
  const { port = 0, host = '127.0.0.1', logFile, ...scenarioOptions } = options;
  let scenario = checkScenario({ ...defaultScenario(), ...scenarioOptions });
  const log = [];
  const installs = new Map(); // install id → { analyticsConsent }
  const tokens = new Map(); // token → install id
  const jobs = new Map(); // job id → { installId, request, scenario, reads, acknowledged, result }
  const telemetry = [];
  let jobCount = 0;

  function record(entry) {
    const logged = { seq: log.length + 1, at: new Date().toISOString(), ...entry };
    log.push(logged);
    if (logFile) appendFileSync(logFile, `${JSON.stringify(logged)}\n`);
  }

  function installOf(request) {
    const header = request.headers.authorization ?? '';
    const match = /^Bearer (\S+)$/.exec(header);
    return match ? tokens.get(match[1]) : undefined;
  }

  async function handleApi(request, response, url, send) {
    const path = url.pathname.slice('/api/v1/'.length);
    const method = request.method ?? 'GET';
    const { text, size } = await readBody(request, scenario.maxBodyBytes);
    let body = null;
    let parsed = true;
    if (text !== '') {
      try {
        body = JSON.parse(text);
      } catch {
        parsed = false;
      }
    }
    const installId = installOf(request);
    record({
      method,
      path: url.pathname + url.search,
      origin: request.headers.origin ?? null,
      authorization: request.headers.authorization === undefined ? 'none' : installId ? 'valid' : 'invalid',
      bytes: size,
      body: parsed ? body : { unparsed: text },
    });
    if (scenario.delayMs > 0) await new Promise((resolve) => setTimeout(resolve, scenario.delayMs));

    const route =
      path === 'session' ? 'session'
      : path === 'jobs' ? 'submit'
      : path === 'analytics-consent' ? 'consent'
      : path === 'telemetry' ? 'telemetry'
      : /^jobs\/[^/]+$/.test(path) ? (url.searchParams.get('action') === 'acknowledge' ? 'acknowledge' : 'status')
      : undefined;
    if (route === undefined) return send(404, { error: TEXTS.notFound });
    const expectedMethod = route === 'status' ? 'GET' : 'POST';
    if (method !== expectedMethod) return send(405, { error: TEXTS.method });
    if (scenario.badGateway.includes(route)) return send(502, BAD_GATEWAY_PAGE, 'text/html');
    if (size > scenario.maxBodyBytes) return send(413, { error: TEXTS.large });
    if (!parsed) return send(400, { error: TEXTS.notJson });

    if (route === 'session') {
      const id = checkCredentialRequest(body);
      if (!installs.has(id)) installs.set(id, { analyticsConsent: false });
      const token = randomBytes(24).toString('base64url');
      tokens.set(token, id);
      return send(200, { token, analyticsConsent: installs.get(id).analyticsConsent });
    }
    if (installId === undefined) return send(401, { error: TEXTS.access });
    const install = installs.get(installId);

    switch (route) {
      case 'submit': {
        const job = checkJobRequest(body);
        let result;
        if (job.kind === 'refine') {
          result = refinedStory(job);
          if (result === undefined) return send(400, { error: TEXTS.badTrace });
        } else {
          result = newStory(scenario.job === 'no-answer' ? { ...job, cues: [] } : job);
        }
        jobCount += 1;
        const jobId = `job-${jobCount}-${randomBytes(4).toString('hex')}`;
        jobs.set(jobId, {
          installId,
          request: job,
          scenario: { kind: scenario.job, runningReads: scenario.runningReads, progress: scenario.progress, error: scenario.error },
          reads: 0,
          acknowledged: false,
          result,
        });
        return send(201, { jobId });
      }
      case 'status':
      case 'acknowledge': {
        let jobId;
        try {
          jobId = decodeURIComponent(path.slice('jobs/'.length));
        } catch {
          return send(404, { error: TEXTS.unknownJob });
        }
        const job = jobs.get(jobId);
        if (!job || job.installId !== installId) return send(404, { error: TEXTS.unknownJob });
        if (route === 'acknowledge') {
          if (body !== null) throw new ContractError('An acknowledgement carries no body.');
          job.acknowledged = true;
          return send(200, { jobId, acknowledged: true });
        }
        job.reads += 1;
        return send(200, { jobId, ...jobStatus(job, job.reads) });
      }
      case 'consent': {
        install.analyticsConsent = checkConsentRequest(body);
        return send(200, { analyticsConsent: install.analyticsConsent });
      }
      case 'telemetry': {
        const events = checkTelemetryRequest(body);
        if (!install.analyticsConsent) return send(403, { error: TEXTS.noConsent });
        telemetry.push(...events.map((event) => ({ installId, ...event })));
        return send(202, { accepted: events.length });
      }
      default:
        return send(404, { error: TEXTS.notFound });
    }
  }

  async function handleAdmin(request, response, url, send) {
    const { text } = await readBody(request, 10_000_000);
    const body = text === '' ? {} : JSON.parse(text);
    const key = `${request.method} ${url.pathname}`;
    switch (key) {
      case 'GET /admin/log':
        return send(200, log);
      case 'GET /admin/state':
        return send(200, {
          scenario,
          installs: Object.fromEntries(installs),
          jobs: [...jobs].map(([jobId, job]) => ({ jobId, reads: job.reads, acknowledged: job.acknowledged, kind: job.request.kind })),
          telemetry,
        });
      case 'POST /admin/scenario':
        scenario = checkScenario({ ...scenario, ...body });
        return send(200, scenario);
      case 'POST /admin/reset':
        scenario = defaultScenario();
        log.length = 0;
        telemetry.length = 0;
        return send(200, scenario);
      default:
        return send(404, { error: 'No such admin endpoint.' });
    }
  }

  const server = createServer((request, response) => {
    const url = new URL(request.url ?? '/', 'http://stand-in');
    const origin = request.headers.origin;
    const corsHeaders = allowedOrigin(origin) ? { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' } : {};
    const send = (status, payload, type = 'application/json') => {
      const bodyText = type === 'application/json' ? JSON.stringify(payload) : payload;
      response.writeHead(status, { ...corsHeaders, 'Content-Type': `${type}; charset=utf-8`, 'Cache-Control': 'no-store' });
      response.end(bodyText);
    };

    if (url.pathname.startsWith('/admin/')) {
      handleAdmin(request, response, url, send).catch((error) => send(400, { error: error.message }));
      return;
    }
    if (!url.pathname.startsWith('/api/v1/')) {
      send(404, { error: TEXTS.notFound });
      return;
    }
    if (request.method === 'OPTIONS') {
      record({ method: 'OPTIONS', path: url.pathname + url.search, origin: origin ?? null, authorization: 'none', bytes: 0, body: null });
      if (!allowedOrigin(origin)) {
        response.writeHead(403).end();
        return;
      }
      response.writeHead(204, {
        ...corsHeaders,
        'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
        'Access-Control-Allow-Headers': 'Authorization, Content-Type',
        'Access-Control-Max-Age': '600',
      });
      response.end();
      return;
    }
    handleApi(request, response, url, send).catch((error) => {
      if (error instanceof ContractError) send(400, { error: error.message });
      else send(500, { error: 'The story service stand-in failed.' });
    });
  });

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  const address = server.address();
  const url = `http://${host}:${address.port}`;

  return {
    url,
    port: address.port,
    log: () => log.map((entry) => structuredClone(entry)),
    telemetry: () => telemetry.map((event) => structuredClone(event)),
    job: (jobId) => structuredClone(jobs.get(jobId)),
    setScenario(changes) {
      scenario = checkScenario({ ...scenario, ...changes });
    },
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

function parseArguments(argv) {
  const options = {};
  for (let index = 0; index < argv.length; index += 1) {
    const flag = argv[index];
    const value = argv[index + 1];
    if (value === undefined) throw new Error(`${flag} needs a value.`);
    index += 1;
    switch (flag) {
      case '--port': options.port = Number(value); break;
      case '--host': options.host = value; break;
      case '--log': options.logFile = value; break;
      case '--job': options.job = value; break;
      case '--running-reads': options.runningReads = Number(value); break;
      case '--error': options.error = value; break;
      case '--progress': options.progress = value !== 'false'; break;
      case '--delay-ms': options.delayMs = Number(value); break;
      case '--max-body-bytes': options.maxBodyBytes = Number(value); break;
      case '--bad-gateway': options.badGateway = value.split(',').filter(Boolean); break;
      default: throw new Error(`Unknown option ${flag}.`);
    }
  }
  return options;
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  try {
    const service = await startStoryService(parseArguments(process.argv.slice(2)));
    process.stdout.write(`${service.url}\n`);
    const stop = () => service.close().then(() => process.exit(0));
    process.on('SIGTERM', stop);
    process.on('SIGINT', stop);
  } catch (error) {
    process.stderr.write(`story-service: ${error.message}\n`);
    process.exit(2);
  }
}
