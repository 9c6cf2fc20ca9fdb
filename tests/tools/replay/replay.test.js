// The replay tool's engine side, with action logs given instead of the component's: a plain
// POST whose request is known logs on; a value written to the wrong field, a locator that
// names no live element, an Enter key that is not a real key press, and values written without
// the events typing makes each fail with their reason. Needs node, chromium and the packages
// of tools/replay (scripts/setup); no Wine.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { test, before, after } = require('node:test');

const root = path.resolve(__dirname, '../../..');
const USER = 'rita.replay@example.test';
const PASSWORD = 'Rp-4kQ!z9w';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-replay-test-'));
const serverLog = path.join(work, 'server.jsonl');
let server;
let port;

before(async () => {
  server = spawn('node', [path.join(root, 'tests/sites/server.js'), '--port', '0', '--log', serverLog,
                          '--bundles', work], { stdio: ['ignore', 'pipe', 'inherit'] });
  port = await new Promise((resolve, reject) => {
    server.stdout.once('data', (d) => {
      const m = /listening (\d+)/.exec(String(d));
      if (m) resolve(m[1]); else reject(new Error(`server: ${d}`));
    });
    server.once('exit', (code) => reject(new Error(`the server ended with ${code}`)));
  });
});

after(() => {
  server.kill();
  fs.rmSync(work, { recursive: true, force: true });
});

// An action of the component's log, as `actions NAME json` prints it.
function act(action, position, tag, target, extra = {}) {
  return { action, frame: [], position, tag, target, text: `${action} ${target}`, ...extra };
}
const focus = (p, t) => act('focus', p, 'input', t);
const value = (p, t, v) => act('value', p, 'input', t, { value: v });
const click = (p, t) => act('click', p, 'input', t);
const dispatch = (p, t, name, event) => act('dispatch', p, 'input', t, { name, event });
const typed = (p, t) => [dispatch(p, t, 'input', { bubbles: true, cancelable: false }),
                         dispatch(p, t, 'change', { bubbles: true, cancelable: false })];
const enter = (p, t) => ['keydown', 'keypress', 'keyup'].map(
  (name) => dispatch(p, t, name, { bubbles: true, cancelable: true, keyCode: 13 }));

// Runs the replay on a test-site page with these actions; returns its exit status and result.
function replay(page, actions) {
  const file = path.join(work, `actions-${Date.now()}-${Math.random()}.jsonl`);
  fs.writeFileSync(file, actions.map((a) => 'action-json ' + JSON.stringify(a)).join('\n') + '\n');
  const out = spawnSync('node', [path.join(root, 'tools/replay/replay.js'), '--local-port', port, '--actions', file,
                                 `http://login.sites.test:${port}/${page}.html`], { encoding: 'utf8', timeout: 120000 });
  const lines = out.stdout.split('\n').filter((l) => l.startsWith('{'));
  assert.strictEqual(lines.length, 1, `one JSON line per page:\n${out.stdout}${out.stderr}`);
  return { status: out.status, result: JSON.parse(lines[0]) };
}

function posted() {
  return fs.existsSync(serverLog) ? fs.readFileSync(serverLog, 'utf8').split('\n').filter(Boolean).map(JSON.parse) : [];
}

// plain-post.html: 8 input#user, 10 input#pass, 11 the submit input.
test('a plain POST with both values and a click on the submit logs on', () => {
  const before = posted().length;
  const { status, result } = replay('plain-post', [focus(8, '#user'), value(8, '#user', USER), focus(10, '#pass'),
                                                   value(10, '#pass', PASSWORD), focus(11, 'input@11'), click(11, 'input@11')]);
  assert.strictEqual(status, 0);
  assert.strictEqual(result.credentialsReceived, true, JSON.stringify(result));
  assert.strictEqual(result.reason, null);
  assert.deepStrictEqual(result.requests.map((r) => [r.method, new URL(r.url).pathname]), [['POST', '/login']]);
  assert.strictEqual(result.requests[0].body, 'user=rita.replay%40example.test&pass=Rp-4kQ%21z9w');
  // The request reached the test site, which recorded what was posted.
  const seen = posted().slice(before);
  assert.deepStrictEqual(seen.map((p) => [p.method, p.path, p.body]),
                         [['POST', '/login', 'user=rita.replay%40example.test&pass=Rp-4kQ%21z9w']]);
});

test('a password written into the user-name field does not log on, and says why', () => {
  const { status, result } = replay('plain-post', [value(8, '#user', PASSWORD), value(10, '#pass', ''), click(11, 'input@11')]);
  assert.strictEqual(status, 1);
  assert.strictEqual(result.credentialsReceived, false);
  assert.strictEqual(result.requests.length, 1, 'the form was still posted');
  assert.match(result.reason, /carried the password but none the user name/);
  assert.deepStrictEqual(result.filled, ['#user=password', '#pass=other']);
});

test('a locator that names no live element fails the page with that reason', () => {
  const rows = [
    [value(40, '#user', USER), /names no live element: no element at position 40/],
    [value(9, '#user', USER), /position 9 is a label, not a input/],
    [value(10, '#user', USER), /has id "pass", not "user"/],
    [act('value', 8, 'input', 'input[name=login]', { value: USER }), /is not named "login"/],
    [{ ...value(8, '#user', USER), frame: [0] }, /no live frame at \[0\]/],
  ];
  for (const [action, reason] of rows) {
    const { status, result } = replay('plain-post', [action, value(10, '#pass', PASSWORD), click(11, 'input@11')]);
    assert.strictEqual(status, 1);
    assert.match(result.reason, reason);
    assert.deepStrictEqual(result.requests, [], 'nothing after the failed action is done');
  }
});

// enter-only.html submits from a keydown handler for Enter: 8 input#user, 10 input#pass.
test('the Enter sequence is one real key press on its target', () => {
  const { result } = replay('enter-only', [value(8, '#user', USER), value(10, '#pass', PASSWORD), focus(10, '#pass'),
                                           ...enter(10, '#pass')]);
  assert.strictEqual(result.credentialsReceived, true, JSON.stringify(result));
  assert.strictEqual(result.submitted, 'enter #pass');
  assert.strictEqual(result.requests.length, 1, 'one key press, one submission');
});

// disabled-until-input.html enables its submit (11 input#go) once it has seen input events.
test('input and change events are dispatched on the live element, as the page needs them', () => {
  const writes = [value(8, '#email', USER), value(10, '#pass', PASSWORD)];
  const without = replay('disabled-until-input', [...writes, focus(11, '#go'), click(11, '#go')]).result;
  assert.strictEqual(without.credentialsReceived, false);
  assert.strictEqual(without.reason, 'the page sent no request');
  const withEvents = replay('disabled-until-input', [value(8, '#email', USER), ...typed(8, '#email'),
                                                     value(10, '#pass', PASSWORD), ...typed(10, '#pass'),
                                                     focus(11, '#go'), click(11, '#go')]).result;
  assert.strictEqual(withEvents.credentialsReceived, true, JSON.stringify(withEvents));
});

test('usage errors end with 2', () => {
  for (const args of [[], ['--local-port', 'x', 'a.html'], ['--frobnicate', 'a.html'], ['--actions', 'f', 'a.html', 'b.html']]) {
    const out = spawnSync('node', [path.join(root, 'tools/replay/replay.js'), ...args], { encoding: 'utf8' });
    assert.strictEqual(out.status, 2, `${args.join(' ')}: ${out.stderr}`);
    assert.match(out.stderr, /usage: replay/);
  }
});
