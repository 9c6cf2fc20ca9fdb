#!/usr/bin/env node
// Turns an HTML page (and the pages of its frames) into a page snapshot with the layout that a
// real engine computes. Usage: capture INPUT.html OUTPUT.xml [--url ADDRESS] [--screenshot]
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');
const { chromium } = require('playwright-core');
const { snapshotOf, LAUNCH_FLAGS } = require('./snapshot');

function usage(message) {
  if (message) process.stderr.write(`capture: ${message}\n`);
  process.stderr.write('usage: capture INPUT.html OUTPUT.xml [--url ADDRESS] [--screenshot]\n');
  process.exit(2);
}

function parseArgs(argv) {
  const rest = [];
  let url = null;
  let screenshot = false;
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i] === '--screenshot') {
      screenshot = true;
    } else if (argv[i] === '--url') {
      if (i + 1 >= argv.length) usage('--url needs an address');
      url = argv[++i];
    } else if (argv[i].startsWith('--')) {
      usage(`unknown option ${argv[i]}`);
    } else {
      rest.push(argv[i]);
    }
  }
  if (rest.length !== 2) usage();
  return { input: rest[0], output: rest[1], url, screenshot };
}

// OUTPUT.xml -> OUTPUT.png: where the page lab looks for a snapshot's screenshot.
function screenshotPath(output) {
  const ext = path.extname(output);
  return (ext ? output.slice(0, -ext.length) : output) + '.png';
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const input = path.resolve(args.input);
  if (!fs.existsSync(input)) usage(`cannot read ${args.input}`);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-capture-'));
  let browser;
  try {
    // A fresh profile directory per run: nothing of an earlier run can change the layout.
    browser = await chromium.launchPersistentContext(profile, {
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      args: LAUNCH_FLAGS,
      headless: true,
      viewport: { width: 1280, height: 800 },
    });
    const page = browser.pages()[0] || await browser.newPage();
    await page.goto(pathToFileURL(input).href, { waitUntil: 'load', timeout: 30000 });
    await page.waitForLoadState('networkidle', { timeout: 5000 }).catch(() => {});
    await page.waitForTimeout(300);  // let late layout settle
    fs.writeFileSync(args.output, await snapshotOf(page, args.url || pathToFileURL(input).href));
    if (args.screenshot) {
      // The viewport as the snapshot saw it: same size, same scroll, nothing moved since.
      await page.screenshot({ path: screenshotPath(args.output), fullPage: false, animations: 'disabled' });
    }
  } finally {
    if (browser) await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((e) => {
  process.stderr.write(`capture: ${e && e.stack ? e.stack : e}\n`);
  process.exit(1);
});
