// What the page may send: each body is checked member by member, and a member that the
// contract does not name is refused, so a test fails loudly when the page starts sending
// something new.

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;
const ISO_UTC_MS = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;

export class ContractError extends Error {}

function isObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function exactMembers(value, what, required, optional = []) {
  if (!isObject(value)) throw new ContractError(`${what} must be a JSON object.`);
  for (const key of Object.keys(value)) {
    if (!required.includes(key) && !optional.includes(key)) throw new ContractError(`${what} has an unexpected member \`${key}\`.`);
  }
  for (const key of required) {
    if (!(key in value)) throw new ContractError(`${what} is missing \`${key}\`.`);
  }
}

function text(value, what) {
  if (typeof value !== 'string') throw new ContractError(`${what} must be text.`);
  return value;
}

function finiteNumber(value, what) {
  if (typeof value !== 'number' || !Number.isFinite(value)) throw new ContractError(`${what} must be a number.`);
  return value;
}

export function checkCredentialRequest(body) {
  exactMembers(body, 'The request', ['installId']);
  const installId = text(body.installId, '`installId`');
  if (installId.length < 8 || installId.length > 128) throw new ContractError('`installId` must be 8 to 128 characters.');
  return installId;
}

/** A story job request: "new" with cues, or "refine" with trace and reason. */
export function checkJobRequest(body) {
  if (!isObject(body)) throw new ContractError('The request must be a JSON object.');
  if (body.kind === 'new') exactMembers(body, 'A new story request', ['clientJobId', 'kind', 'brief', 'cues']);
  else if (body.kind === 'refine') exactMembers(body, 'A refinement', ['clientJobId', 'kind', 'brief', 'trace', 'reason']);
  else throw new ContractError('`kind` must be "new" or "refine".');
  if (!UUID_V4.test(text(body.clientJobId, '`clientJobId`'))) throw new ContractError('`clientJobId` must be a version-4 UUID.');
  if (!isObject(body.brief)) throw new ContractError('`brief` must be a JSON object.');
  if (body.kind === 'refine') {
    text(body.reason, '`reason`');
    return body;
  }
  if (!Array.isArray(body.cues)) throw new ContractError('`cues` must be a list.');
  const ids = new Set();
  body.cues.forEach((cue, index) => {
    const what = `Cue ${index + 1}`;
    exactMembers(cue, what, ['id', 'start', 'end', 'text']);
    if (ids.has(text(cue.id, `${what}'s \`id\``))) throw new ContractError(`${what} repeats the id ${cue.id}.`);
    ids.add(cue.id);
    finiteNumber(cue.start, `${what}'s \`start\``);
    finiteNumber(cue.end, `${what}'s \`end\``);
    text(cue.text, `${what}'s \`text\``);
  });
  return body;
}

export function checkConsentRequest(body) {
  exactMembers(body, 'The request', ['analyticsConsent']);
  if (typeof body.analyticsConsent !== 'boolean') throw new ContractError('`analyticsConsent` must be true or false.');
  return body.analyticsConsent;
}

export const MAX_EVENTS_PER_SEND = 40;

export function checkTelemetryRequest(body) {
  exactMembers(body, 'The request', ['events']);
  if (!Array.isArray(body.events)) throw new ContractError('`events` must be a list.');
  if (body.events.length > MAX_EVENTS_PER_SEND) throw new ContractError(`At most ${MAX_EVENTS_PER_SEND} events go in one send.`);
  body.events.forEach((event, index) => {
    const what = `Event ${index + 1}`;
    exactMembers(event, what, ['id', 'name', 'at', 'data']);
    text(event.id, `${what}'s \`id\``);
    text(event.name, `${what}'s \`name\``);
    if (!ISO_UTC_MS.test(text(event.at, `${what}'s \`at\``))) throw new ContractError(`${what}'s \`at\` must be UTC time with milliseconds.`);
    if (!isObject(event.data)) throw new ContractError(`${what}'s \`data\` must be a JSON object.`);
  });
  return body.events;
}
