#!/usr/bin/env node
// Does the component log the user on? For each page: load it in a real engine, take its
// snapshot, let the component (in the development browser, with the development Agent, under
// Wine) train the page, recognise it and fill it on the Agent's request, repeat the actions of
// that fill-in on the live page with the engine's own semantics, and record every request the
// page sends. One JSON line per page; see README.md beside this file.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');
const { chromium } = require('playwright-core');
const { snapshotOf, LAUNCH_FLAGS } = require('../capture/snapshot');

const root = path.resolve(__dirname, '../..');
const DEFAULT_USER = 'rita.replay@example.test';
const DEFAULT_PASSWORD = 'Rp-4kQ!z9w';
const SETTLE_MS = 2000;   // the longest the page is watched after the last action
const QUIET_MS = 300;     // once the credentials went out, this long without a request ends it

function usage(message) {
  if (message) process.stderr.write(`replay: ${message}\n`);
  process.stderr.write(
    'usage: replay [--build DIR] [--dll FILE] [--user NAME] [--password TEXT] [--actions FILE] [--url ADDRESS]\n' +
    '              [--local-port N] [--keep DIR] PAGE...\n' +
    '  PAGE is an http(s) address or an HTML file\n');
  process.exit(2);
}

function parseArgs(argv) {
  const a = { build: path.join(root, 'build/win32'), dll: null, user: DEFAULT_USER, password: DEFAULT_PASSWORD,
              actions: null, url: null, localPort: null, keep: null, pages: [] };
  const options = { '--build': 'build', '--dll': 'dll', '--user': 'user', '--password': 'password', '--actions': 'actions',
                    '--url': 'url', '--local-port': 'localPort', '--keep': 'keep' };
  for (let i = 0; i < argv.length; ++i) {
    const key = options[argv[i]];
    if (key) {
      if (i + 1 >= argv.length) usage(`${argv[i]} needs a value`);
      a[key] = argv[++i];
    } else if (argv[i].startsWith('--')) {
      usage(`unknown option ${argv[i]}`);
    } else {
      a.pages.push(argv[i]);
    }
  }
  if (!a.pages.length) usage('no page');
  if (a.localPort !== null && !/^\d+$/.test(a.localPort)) usage('--local-port needs a port number');
  if ((a.url || a.actions) && a.pages.length !== 1) usage('--url and --actions take one page');
  if (!a.user || !a.password) usage('the user name and the password must not be empty');
  a.build = path.resolve(a.build);
  a.dll = path.resolve(a.dll || path.join(a.build, 'src/component/MozillaQVAgentClient.dll'));
  return a;
}

// --- The page in the engine ----------------------------------------------------------------

// Where a page comes from: an address is loaded as it is; a file is served at an address of
// its own (its frames and resources beside it are served from the same folder), so that its
// forms post to an address the engine can intercept.
function pageSource(page, url) {
  if (/^https?:\/\//.test(page)) return { url: page, folder: null };
  const file = path.resolve(page);
  if (!fs.existsSync(file)) throw new Error(`cannot read ${page}`);
  return { url: url || `http://saved.test/${encodeURIComponent(path.basename(file))}`, folder: path.dirname(file), file };
}

// Every request is recorded and answered in the browser. Only the local test site (a host
// under .test on the given port, which the engine resolves to 127.0.0.1) is reached over the
// network; a file page and the files beside it are served from disk; everything else gets an
// empty page: nothing leaves the machine.
async function interceptAll(context, source, localPort, requests, clock) {
  await context.route('**/*', async (route) => {
    const request = route.request();
    const url = new URL(request.url());
    requests.push({ at: clock(), method: request.method(), url: request.url(),
                    body: request.postDataBuffer() ? request.postDataBuffer().toString('utf8') : '',
                    type: request.resourceType() });
    const local = localPort && url.port === String(localPort) &&
                  (url.hostname.endsWith('.test') || url.hostname === '127.0.0.1');
    if (local) return route.continue();
    if (source.folder && request.method() === 'GET') {
      const base = new URL(source.url);
      if (url.origin === base.origin) {
        const name = decodeURIComponent(url.pathname.split('/').pop() || '');
        const file = path.join(source.folder, name);
        if (name && !name.includes('/') && path.dirname(file) === source.folder && fs.existsSync(file) &&
            fs.statSync(file).isFile()) {
          return route.fulfill({ status: 200, contentType: /\.x?html?$/i.test(name) ? 'text/html' : undefined,
                                 body: fs.readFileSync(file) });
        }
      }
    }
    return route.fulfill({ status: 200, contentType: 'text/html', body: '' });
  });
  if (context.routeWebSocket) await context.routeWebSocket(/.*/, (ws) => ws.close());
}

// --- The component under Wine ---------------------------------------------------------------

// 32 or 64: the width of a Windows program, from its PE header; null when it is none.
function peWidth(file) {
  try {
    const b = fs.readFileSync(file);
    const pe = b.readUInt32LE(0x3c);
    if (b.toString('latin1', pe, pe + 4) !== 'PE\0\0') return null;
    return { 0x14c: 32, 0x8664: 64 }[b.readUInt16LE(pe + 4)] || null;
  } catch {
    return null;
  }
}

function winPath(p) { return 'Z:' + path.resolve(p).replace(/\//g, '\\'); }

function run(command, args, options = {}) {
  return new Promise((resolve) => {
    const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { err += d; });
    child.on('close', (code) => resolve({ code, out: out.replace(/\r/g, ''), err }));
  });
}

function sleep(ms) { return new Promise((r) => setTimeout(r, ms)); }

// The JSON lines of the development Agent's log.
function agentLog(file) {
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter((l) => l.trim()).map((l) => {
    try { return JSON.parse(l); } catch { return {}; }
  });
}

// Trains the page from its snapshot, recognises a fresh document of it and fills that on the
// Agent's request. Returns the fill-in's actions and what each step answered.
async function componentFill(work, snapshot, user, password, build, dll) {
  const wineRun = path.join(root, 'cmake/wine-run');
  const folder = await templatesFolder(wineRun, `replay-${process.pid}-${path.basename(work)}`);
  const manifests = folder.unix;
  fs.mkdirSync(manifests, { recursive: true });
  const profiles = path.join(work, 'profiles.txt');
  fs.writeFileSync(profiles, `# test data only\nprofile Replay\nusername|User name|${user}\npassword|Password|${password}\n`);
  const log = path.join(work, 'agent.jsonl');
  const agentArgs = [path.join(build, 'tools/dev-agent/dev-agent.exe'), '--log', winPath(log),
                     '--profiles', winPath(profiles), '--manifests', folder.win, '--train-profile', 'Replay'];
  const agent = await startAgent(wineRun, agentArgs, log, path.join(work, 'agent.err'));
  try {
    if (!agent.start) return { problem: `the development Agent did not start: ${agent.why}` };
    const scenario = path.join(work, 'scenario.txt');
    fs.writeFileSync(scenario, [
      'initialize',
      'wait-until agent-message 30000',
      `page a ${winPath(snapshot)}`,
      'activate a',
      'actions a',
      'agent-action checklogin',
      'agent-action starttraining',
      'wait-until action a 8000',
      'wait 500',
      'actions a',
      'unload a',
      'forget a',
      `page b ${winPath(snapshot)}`,
      'load b',
      'activate b',
      'actions b',
      'agent-action checklogin',
      'agent-action dofillin 20000',
      'wait-until action b 8000',
      'wait 500',
      'actions b json',
      'uninitialize',
      ''].join('\n'));
    const browser = await run(wineRun, [path.join(build, 'tools/dev-browser/dev-browser.exe'),
                                        '--dll', winPath(dll),
                                        '--scenario', winPath(scenario)]);
    fs.writeFileSync(path.join(work, 'browser.txt'), browser.out + browser.err);
    const replies = [...browser.out.matchAll(/reply WM_QV_FBVIEW_CHECKLOGONREPLY code=(\d+)/g)].map((m) => Number(m[1]));
    const trainingLines = browser.out.split('\n').filter((l) => /^action a \[.*\] value /.test(l));
    const actions = browser.out.split('\n').filter((l) => l.startsWith('action-json '))
      .map((l) => JSON.parse(l.slice('action-json '.length)));
    const trained = agentLog(log).find((e) => e.event === 'trained');
    const manifestFile = path.join(manifests, 'trained-1.xml');
    return {
      browserStatus: browser.code,
      recognisedBefore: replies[0] === 62,
      trained: !!(trained && trained.stored),
      trainingLines,
      recognised: replies[1] === 62,
      manifest: fs.existsSync(manifestFile) ? fs.readFileSync(manifestFile, 'utf8') : null,
      actions,
    };
  } finally {
    await stopAgent(wineRun, agent);
    // The work folder keeps what the Agent stored (with --keep); the templates folder goes.
    fs.cpSync(manifests, path.join(work, 'manifests'), { recursive: true });
    fs.rmSync(manifests, { recursive: true, force: true });
  }
}

// The component reads manifests only below its template roots: the Agent keeps the page's
// manifests in a folder of its own under the roaming templates directory of the prefix's user.
async function templatesFolder(wineRun, name) {
  const appdata = (await run(wineRun, ['cmd', '/c', 'echo %APPDATA%'])).out.trim();
  const win = `${appdata}\\Corvantis\\ZEM\\Templates\\${name}`;
  const unix = (await run(wineRun, ['winepath', '-u', win])).out.trim();
  if (!appdata || !unix) throw new Error('cannot find the roaming templates directory of the Wine prefix');
  return { win, unix };
}

// Starts the development Agent and waits for its first log line. Only one runs at a time (its
// names are the machine's): while the one of the page before is still ending, a new one exits
// at once, and is started again; so is one that could not make its window on a loaded machine.
async function startAgent(wineRun, args, log, errFile) {
  let why = '';
  for (let attempt = 0; attempt < 20; ++attempt) {
    fs.rmSync(log, { force: true });
    const err = fs.openSync(errFile, 'w');
    const child = spawn(wineRun, args, { stdio: ['ignore', 'ignore', err] });
    fs.closeSync(err);
    const ended = new Promise((r) => child.on('close', (code) => r(code)));
    let exited = null;
    ended.then((code) => { exited = code; });
    for (let i = 0; i < 600 && exited === null; ++i) {
      const start = agentLog(log).find((e) => e.event === 'start');
      if (start) return { child, ended, start };
      await sleep(50);
    }
    why = fs.readFileSync(errFile, 'utf8').trim().split('\n').pop() || `status ${exited}`;
    if (exited === null) {
      child.kill('SIGKILL');
      return { child: null, start: null, why: 'no first log line within 30 s' };
    }
    if (!/another Agent is running/.test(why) && attempt >= 2) break;
    await sleep(1000);
  }
  return { child: null, start: null, why };
}

// Closing its window ends the Agent (taskkill without /f asks with WM_CLOSE); one that does not
// end is ended by force, so that the next page's Agent can start.
async function stopAgent(wineRun, agent) {
  if (!agent.child) return;
  const pid = String(agent.start.pid);
  const endedWithin = (ms) => Promise.race([agent.ended.then(() => true), sleep(ms).then(() => false)]);
  await run(wineRun, ['taskkill', '/pid', pid]);
  if (await endedWithin(15000)) return;
  await run(wineRun, ['taskkill', '/f', '/pid', pid]);
  if (!(await endedWithin(5000))) agent.child.kill('SIGKILL');
}

// The roles training gave the page's controls, as the training's own fill-in shows them: the
// control that got the user name, the one that got the password, and whether the manifest has
// a submit field (else the fill-in presses Enter).
function trainedRoles(trainingLines, manifest, user, password) {
  if (!manifest) return null;
  const target = (value) => {
    const line = trainingLines.find((l) => l.endsWith(` = ${value}`) && / value /.test(l));
    return line ? line.replace(/^action a \[.*?\] value /, '').slice(0, -(` = ${value}`.length)) : null;
  };
  return { user: target(user), password: target(password), submitField: /<field\b[^>]*type="button"/.test(manifest) };
}

// --- The actions on the live page -----------------------------------------------------------

// The live frame a frame path names: each index is a frame or inline frame of the document
// above it, in document order.
async function frameOf(page, framePath) {
  let frame = page.mainFrame();
  for (const index of framePath) {
    const handle = await frame.evaluateHandle(
      (i) => document.querySelectorAll('frame,iframe')[i] || null, index);
    const element = handle.asElement();
    const child = element ? await element.contentFrame() : null;
    await handle.dispose();
    if (!child) return null;
    frame = child;
  }
  return frame;
}

// The live element an action names, or the reason there is not exactly one. The position in
// document order names the element; its tag, and its id or name where the action's target
// gives one, must agree, and the target itself is counted where it is a selector, so that a
// locator that could name several elements shows.
async function elementOf(page, action) {
  const frame = await frameOf(page, action.frame || []);
  if (!frame) return { problem: `no live frame at [${(action.frame || []).join(',')}] for ${action.target}` };
  const handle = await frame.evaluateHandle(({ position, tag, target }) => {
    const all = document.getElementsByTagName('*');
    const e = position >= 0 ? all[position] : null;
    if (!e) return { missing: `no element at position ${position}` };
    if (e.localName !== tag) return { missing: `position ${position} is a ${e.localName}, not a ${tag}` };
    let m = /^#(.+)$/.exec(target);
    if (m && e.id !== m[1]) return { missing: `the element at position ${position} has id "${e.id}", not "${m[1]}"` };
    m = /^[\w-]+\[name=(.*)\]$/.exec(target);
    if (m && e.getAttribute('name') !== m[1]) return { missing: `the element at position ${position} is not named "${m[1]}"` };
    return e;
  }, { position: action.position, tag: action.tag, target: action.target });
  const element = handle.asElement();
  if (!element) {
    const why = await handle.jsonValue();
    await handle.dispose();
    return { problem: `locator of ${action.target} names no live element: ${why.missing}` };
  }
  return { frame, element };
}

// One action of the component's log, with the semantics the engine gives it.
async function apply(page, action) {
  if (action.action === 'createEvent') return null;  // made here when it is dispatched
  if (action.position < 0 && action.action === 'dispatch' && action.target === 'document') return null;
  const enterKey = action.action === 'dispatch' && /^key/.test(action.name) && (action.event || {}).keyCode === 13;
  // The Enter key stroke is one real key press, made at its keydown; its keypress and keyup
  // are part of it (and the page may have moved on by then).
  if (enterKey && action.name !== 'keydown') return null;
  const found = await elementOf(page, action);
  if (found.problem) return found.problem;
  const el = found.element;
  switch (action.action) {
    case 'focus':
      await el.evaluate((e) => e.focus());
      return null;
    case 'value':
      // The prototype's own setter, as the engine's SetValue: what page scripts put on the
      // element itself (a framework's value tracker) is bypassed.
      await el.evaluate((e, v) => {
        const proto = [HTMLInputElement, HTMLTextAreaElement, HTMLSelectElement].find((c) => e instanceof c);
        Object.getOwnPropertyDescriptor(proto.prototype, 'value').set.call(e, v);
      }, action.value);
      return null;
    case 'checked':
      await el.evaluate((e, v) => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'checked').set.call(e, v);
      }, action.number === 1);
      return null;
    case 'selectedIndex':
      await el.evaluate((e, v) => {
        Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'selectedIndex').set.call(e, v);
      }, action.number);
      return null;
    case 'click':
      await el.evaluate((e) => e.click());
      return null;
    case 'setAttribute':
      await el.evaluate((e, [n, v]) => e.setAttribute(n, v), [action.name, action.value]);
      return null;
    case 'removeAttribute':
      await el.evaluate((e, n) => e.removeAttribute(n), action.name);
      return null;
    case 'dispatch': {
      const ev = action.event || {};
      if (enterKey) {
        // Trusted, so that the engine's implicit submission and the page's key handlers apply.
        await el.press('Enter', { noWaitAfter: true });
        return null;
      }
      await el.evaluate((e, { type, bubbles, cancelable, key }) => {
        const event = /^key/.test(type)
          ? new KeyboardEvent(type, { bubbles, cancelable, keyCode: key })
          : new Event(type, { bubbles, cancelable });
        e.dispatchEvent(event);
      }, { type: action.name, bubbles: !!ev.bubbles, cancelable: !!ev.cancelable, key: ev.keyCode || 0 });
      return null;
    }
    default:
      return `an action the replay cannot repeat: ${action.text}`;
  }
}

// --- What the page sent ----------------------------------------------------------------------

function decodings(text) {
  const out = [text];
  try { out.push(decodeURIComponent(text.replace(/\+/g, ' '))); } catch { /* not URL-encoded */ }
  return out;
}

function carries(request, value) {
  return [request.url, request.body].some((t) => decodings(t || '').some((d) => d.includes(value)));
}

// --- One page --------------------------------------------------------------------------------

async function replayPage(browser, args, pageArg, work) {
  const result = { page: pageArg, width: null, url: null, trained: false, recognised: false, roles: null,
                   filled: [], submitted: null, requests: [], credentialsReceived: false, reason: null };
  const source = pageSource(pageArg, args.url);
  result.url = source.url;
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, serviceWorkers: 'block' });
  const started = Date.now();
  const clock = () => Date.now() - started;
  const requests = [];
  try {
    await interceptAll(context, source, args.localPort, requests, clock);
    const page = await context.newPage();
    await page.goto(source.url, { waitUntil: 'load', timeout: 30000 });
    await page.waitForLoadState('networkidle', { timeout: 3000 }).catch(() => {});
    await page.waitForTimeout(300);
    const snapshot = path.join(work, 'page.xml');
    fs.writeFileSync(snapshot, await snapshotOf(page, source.url));

    let actions;
    if (args.actions) {
      actions = fs.readFileSync(args.actions, 'utf8').split('\n').filter((l) => l.trim())
        .map((l) => JSON.parse(l.replace(/^action-json /, '')));
      result.trained = result.recognised = null;  // the actions were given, not made here
    } else {
      const fill = await componentFill(work, snapshot, args.user, args.password, args.build, args.dll);
      if (fill.problem) {
        result.reason = fill.problem;
        return result;
      }
      result.width = peWidth(args.dll);
      result.trained = fill.trained;
      result.recognised = fill.recognised;
      result.roles = trainedRoles(fill.trainingLines, fill.manifest, args.user, args.password);
      actions = fill.actions;
      if (fill.browserStatus !== 0 && !actions.length) {
        result.reason = `the development browser ended with ${fill.browserStatus}`;
        return result;
      }
    }
    for (const a of actions) {
      if (a.action === 'value') result.filled.push(`${a.target}=${a.value === args.user ? 'user' : a.value === args.password ? 'password' : 'other'}`);
      if (a.action === 'click' && !result.submitted) result.submitted = `click ${a.target}`;
      if (a.action === 'dispatch' && a.name === 'keydown' && (a.event || {}).keyCode === 13 && !result.submitted) {
        result.submitted = `enter ${a.target}`;
      }
    }

    const firstAction = requests.length;
    let lastAction = clock();
    for (const a of actions) {
      let problem;
      try {
        problem = await apply(page, a);
      } catch (e) {
        problem = `${a.text}: ${e && e.message ? e.message.split('\n')[0] : e}`;
      }
      lastAction = clock();
      if (problem) {
        result.reason = problem;
        break;
      }
    }
    // Watch the page until it settles: at most SETTLE_MS after the last action, less once the
    // credentials went out and it has been quiet for a while.
    for (;;) {
      const now = clock();
      const sent = requests.slice(firstAction);
      const got = sent.some((r) => carries(r, args.user) && carries(r, args.password));
      const lastRequest = sent.length ? sent[sent.length - 1].at : lastAction;
      if (now - lastAction >= SETTLE_MS || (got && now - Math.max(lastRequest, lastAction) >= QUIET_MS)) break;
      await sleep(50);
    }
    result.requests = requests.slice(firstAction).map((r) => ({ method: r.method, url: r.url, body: r.body }));
    const withBoth = result.requests.find((r) => carries(r, args.user) && carries(r, args.password));
    result.credentialsReceived = !!withBoth;
    if (!result.reason && !withBoth) result.reason = whyNot(result, actions, args);
  } catch (e) {
    result.reason = `replay failed: ${e && e.message ? e.message.split('\n')[0] : e}`;
  } finally {
    await context.close().catch(() => {});
  }
  return result;
}

// Why a page that was replayed without a fault did not receive the credentials.
function whyNot(result, actions, args) {
  if (result.trained === false) return 'training stored no manifest';
  if (result.recognised === false) return 'the trained page was not recognised';
  const wrote = (v) => actions.some((a) => a.action === 'value' && a.value === v);
  if (!wrote(args.password)) return wrote(args.user) ? 'the password was not filled' : 'nothing was filled';
  if (!result.submitted) return 'not submitted';
  const sent = result.requests.filter((r) => r.method !== 'GET' || new URL(r.url).search);
  if (!result.requests.length) return 'the page sent no request';
  const user = result.requests.some((r) => carries(r, args.user));
  const password = result.requests.some((r) => carries(r, args.password));
  if (user && password) return 'no single request carried both the user name and the password';
  if (user) return 'a request carried the user name but none the password';
  if (password) return 'a request carried the password but none the user name';
  return sent.length ? 'the requests sent carried neither the user name nor the password' : 'the page sent no data';
}

// The component finds its branding resource library (the feedback icon's pictures) through
// the registry, in the view of its own width; without it, it stays inactive.
async function registerBranding(build, width) {
  const dll = path.join(build, 'tools/branding/QvBranding.dll');
  const set = await run(path.join(root, 'cmake/wine-run'), [
    'reg', 'add', 'HKLM\\SOFTWARE\\Corvantis\\Branding\\Common', '/v', 'DLLPath', '/t', 'REG_SZ',
    '/d', winPath(dll), '/f', width === 32 ? '/reg:32' : '/reg:64']);
  if (set.code !== 0) throw new Error(`cannot set the branding library in the registry: ${set.err}`);
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  if (!args.actions) {
    for (const f of [args.dll, path.join(args.build, 'tools/dev-browser/dev-browser.exe'),
                     path.join(args.build, 'tools/dev-agent/dev-agent.exe'),
                     path.join(args.build, 'tools/branding/QvBranding.dll')]) {
      if (!fs.existsSync(f)) usage(`no ${f} (build it first)`);
    }
    await registerBranding(args.build, peWidth(args.dll));
  }
  const flags = [...LAUNCH_FLAGS, '--disable-quic',
                 // The local test site answers under any host name of .test.
                 '--host-resolver-rules=MAP *.test 127.0.0.1'];
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                          args: flags, headless: true });
  let failed = 0;
  try {
    for (const pageArg of args.pages) {
      const work = args.keep ? fs.mkdtempSync(path.join(path.resolve(args.keep), 'replay-'))
                             : fs.mkdtempSync(path.join(os.tmpdir(), 'qv-replay-'));
      try {
        const result = await replayPage(browser, args, pageArg, work);
        if (!result.credentialsReceived) ++failed;
        process.stdout.write(JSON.stringify(result) + '\n');
      } finally {
        if (!args.keep) fs.rmSync(work, { recursive: true, force: true });
      }
    }
  } finally {
    await browser.close();
  }
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  process.stderr.write(`replay: ${e && e.stack ? e.stack : e}\n`);
  process.exit(3);
});
