// The application set up for new interviews in the real window: the stand-in speech tool,
// a model catalogue (and a preinstalled model), scripted file dialogs, and helpers that
// click, type, read the page and wait for project folders on disk. One home can be opened
// by several sessions in turn, as a user restarting the application.
import assert from 'node:assert/strict';
import { appendFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { makeHome, startOrvane, waitUntil, withApplicationOutput } from './harness.mjs';
import { speechResources, writeCatalogue } from './speech_support.mjs';

export const MODEL_FILE = 'ggml-window-test.bin';

/** A home with the stand-in tools, the catalogue naming `catalogue` and, when given, the model installed. */
export function interviewHome({ catalogue, preinstalled, prefix = 'orvane-interview-', home = makeHome(prefix) }) {
  const resources = speechResources(home);
  const dialogScript = path.join(home, 'dialogs.jsonl');
  writeFileSync(dialogScript, '');
  const dataFolder = path.join(home, '.local/share/com.velquist');
  if (preinstalled) {
    mkdirSync(path.join(dataFolder, 'Whisper'), { recursive: true });
    writeFileSync(path.join(dataFolder, 'Whisper', MODEL_FILE), preinstalled);
  }
  const env = {
    ORVANE_RESOURCE_DIR: resources.root,
    ORVANE_DIALOG_SCRIPT: dialogScript,
    ORVANE_MODEL_CATALOGUE: writeCatalogue(path.join(home, 'catalogue.json'), catalogue),
    MESA_SHADER_CACHE_DISABLE: 'true',
  };
  return { home, resources, dialogScript, dataFolder, env };
}

/** Starts the application in the home and waits for the projects screen. */
export async function openInterviewSession(display, setup) {
  const { home, resources, dialogScript, dataFolder, env } = setup;
  const app = await startOrvane({ display, home, env });
  const session = {
    app,
    resources,
    dataFolder,
    answerDialog: (file) => appendFileSync(dialogScript, `${JSON.stringify({ path: file })}\n`),
    click: (selector) => app.click(selector),
    clickButton: (scope, text) => app.clickButton(scope, text),
    /** Chooses the option valued `value` of the select `selector`, as a click on the option does. */
    async choose(selector, value) {
      await app.call('POST', `/element/${await app.find(`${selector} option[value="${value}"]`)}/click`, {});
    },
    async type(selector, text) {
      await app.call('POST', `/element/${await app.find(selector)}/value`, { text });
    },
    textOf: (selector) =>
      app.execute('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', [selector]),
    /** Waits until the text of `selector` satisfies `accept` (a RegExp or a string); returns it. */
    async waitForText(selector, accept, timeout = 15000) {
      let last = null;
      const reads = async () => {
        last = await session.textOf(selector);
        return last !== null && (typeof accept === 'string' ? last === accept : accept.test(last));
      };
      await waitUntil(reads, `${selector} to read ${accept}`, { timeout }).catch((error) => {
        assert.fail(`${error.message}; last read: ${JSON.stringify(last)}`);
      });
      return last;
    },
    enabled: (selector) =>
      app.execute('const e = document.querySelector(arguments[0]); return e ? !e.disabled : null;', [selector]),
    /** The folder of the project `name` under the default Projects folder. */
    projectFolder: (name) => path.join(dataFolder, 'Projects', name),
    /** Waits until the project's two files read and satisfy `accept(document, transcript)`. */
    async waitForProject(name, accept, timeout = 15000) {
      const folder = session.projectFolder(name);
      const stored = () => {
        try {
          const document = JSON.parse(readFileSync(path.join(folder, 'project.json'), 'utf8'));
          const transcript = readFileSync(path.join(folder, 'transcript.srt'), 'utf8');
          return accept(document, transcript) ? { document, transcript } : null;
        } catch {
          return null; // Not written yet.
        }
      };
      return waitUntil(stored, `project ${name} to reach the expected state`, { timeout }).catch((error) => {
        assert.fail(`${error.message}: ${readdirSafe(path.join(dataFolder, 'Projects'))}`);
      });
    },
  };
  try {
    await app.waitFor('return document.querySelector(\'section[data-screen="projects"]\') !== null');
  } catch (error) {
    withApplicationOutput(error, app.output());
    await app.close();
    throw error;
  }
  return session;
}

/** Runs `work` with a session, its output added to a failure; the session ends either way. */
export async function inSession(session, work) {
  try {
    await work(session);
  } catch (error) {
    throw withApplicationOutput(error, session.app.output());
  } finally {
    await session.app.close();
  }
}

/** The application with the stand-in tools, a model catalogue and scripted dialogs, in a home of its own. */
export async function withInterviewApp(display, options, work) {
  const setup = interviewHome(options);
  try {
    await inSession(await openInterviewSession(display, setup), work);
  } finally {
    await removeFolder(setup.home);
  }
}

// The web processes of a closed window may still be writing their caches for a moment.
export async function removeFolder(folder) {
  let failure;
  const removed = () => {
    try {
      rmSync(folder, { recursive: true, force: true });
      return true;
    } catch (error) {
      failure = error;
      return false;
    }
  };
  await waitUntil(removed, `${folder} to be removed`, { timeout: 3000 }).catch(() => console.warn(`could not remove ${folder}: ${failure.message}`));
}

function readdirSafe(folder) {
  try {
    return JSON.stringify(readdirSync(folder));
  } catch (error) {
    return String(error);
  }
}

/** The argument lists the stand-in speech tool was started with, in order. */
export function callLog(resources) {
  if (!existsSync(resources.callLog)) return [];
  return readFileSync(resources.callLog, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
}
