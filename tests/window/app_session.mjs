// A session of the real window for the tests of transcription: the application on the
// stand-in speech tool with its own home, a model catalogue and scripted file dialogs, and
// the small helpers those tests drive the page with.
import assert from 'node:assert/strict';
import { appendFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { makeHome, startOrvane } from './harness.mjs';
import { speechResources, writeCatalogue } from './speech_support.mjs';

/** The file name that the catalogues of these tests give the speech model. */
export const MODEL_FILE = 'ggml-window-test.bin';

/**
 * Runs `work` with the application started on the stand-in tools, a model catalogue
 * (`catalogue`, see writeCatalogue) and scripted dialogs, the model file already installed
 * when `preinstalled` holds its bytes. `work` gets a session of helpers over the page.
 */
export async function withSpeechApp({ display, catalogue, preinstalled, prefix = 'orvane-speech-' }, work) {
  const home = makeHome(prefix);
  const resources = speechResources(home);
  const dialogScript = path.join(home, 'dialogs.jsonl');
  writeFileSync(dialogScript, '');
  const dataFolder = path.join(home, '.local/share/com.velquist');
  if (preinstalled) {
    mkdirSync(path.join(dataFolder, 'Whisper'), { recursive: true });
    writeFileSync(path.join(dataFolder, 'Whisper', MODEL_FILE), preinstalled);
  }
  const app = await startOrvane({
    display,
    home,
    env: {
      ORVANE_RESOURCE_DIR: resources.root,
      ORVANE_DIALOG_SCRIPT: dialogScript,
      ORVANE_MODEL_CATALOGUE: writeCatalogue(path.join(home, 'catalogue.json'), catalogue),
      MESA_SHADER_CACHE_DISABLE: 'true',
    },
  });
  const session = {
    app,
    resources,
    dataFolder,
    answerDialog: (file) => appendFileSync(dialogScript, `${JSON.stringify({ path: file })}\n`),
    async click(selector) {
      await app.call('POST', `/element/${await app.find(selector)}/click`, {});
    },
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
      const end = Date.now() + timeout;
      let last = null;
      for (;;) {
        last = await session.textOf(selector);
        if (last !== null && (typeof accept === 'string' ? last === accept : accept.test(last))) return last;
        if (Date.now() > end) assert.fail(`${selector} never read ${accept}; last read: ${JSON.stringify(last)}`);
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    },
    enabled: (selector) =>
      app.execute('const e = document.querySelector(arguments[0]); return e ? !e.disabled : null;', [selector]),
    /** The folder of the project `name` under the default Projects folder. */
    projectFolder: (name) => path.join(dataFolder, 'Projects', name),
    /** Waits until the project's two files read and satisfy `accept(document, transcript)`. */
    async waitForProject(name, accept, timeout = 15000) {
      const folder = session.projectFolder(name);
      const end = Date.now() + timeout;
      for (;;) {
        try {
          const document = JSON.parse(readFileSync(path.join(folder, 'project.json'), 'utf8'));
          const transcript = readFileSync(path.join(folder, 'transcript.srt'), 'utf8');
          if (accept(document, transcript)) return { document, transcript };
        } catch {
          // Not written yet.
        }
        if (Date.now() > end) assert.fail(`project ${name} never reached the expected state: ${readdirSafe(path.join(dataFolder, 'Projects'))}`);
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    },
  };
  try {
    await app.waitFor('return document.querySelector(\'section[data-screen="projects"]\') !== null');
    await work(session);
  } catch (error) {
    error.message += `\n--- application output ---\n${app.output().slice(-4000)}`;
    throw error;
  } finally {
    await app.close();
    await removeFolder(home);
  }
}

// The web processes of a closed window may still be writing their caches for a moment.
async function removeFolder(folder) {
  for (let attempt = 0; ; attempt++) {
    try {
      rmSync(folder, { recursive: true, force: true });
      return;
    } catch (error) {
      if (attempt === 30) {
        console.warn(`could not remove ${folder}: ${error.message}`);
        return;
      }
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

function readdirSafe(folder) {
  try {
    return JSON.stringify(readdirSync(folder));
  } catch (error) {
    return String(error);
  }
}

export function callLog(resources) {
  if (!existsSync(resources.callLog)) return [];
  return readFileSync(resources.callLog, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
}

