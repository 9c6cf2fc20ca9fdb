// The page snapshot of a loaded page (format: tools/docmodel/README.md): the tree of each
// frame's document with the layout the engine computed. Used by capture and by tools/replay.
'use strict';

// How chromium is started: headless, and without the background connections a closed network
// refuses.
const LAUNCH_FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];
const MAX_DEPTH = 400;  // the snapshot loader refuses deeper trees

// Runs inside one frame: the document's tree with layout, as plain data.
function walkDocument(maxDepth) {
  const XUL = 'http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul';
  const refs = new Map();
  let next = 1;
  const frames = Array.from(document.querySelectorAll('frame,iframe'));
  const refOf = (el) => {
    if (!refs.has(el)) refs.set(el, next++);
    return refs.get(el);
  };
  function walk(node, depth) {
    if (node.nodeType === Node.TEXT_NODE) return { t: 'text', v: node.data };
    if (node.nodeType === Node.COMMENT_NODE) return { t: 'comment', v: node.data };
    if (node.nodeType !== Node.ELEMENT_NODE) return null;
    const out = { t: 'element', tag: node.localName, ref: refOf(node), attrs: [], kids: [] };
    if (node.namespaceURI === XUL) out.ns = 'xul';
    for (const a of node.attributes) out.attrs.push([a.name, a.value]);
    if (node instanceof HTMLElement) {
      out.offsets = [node.offsetLeft, node.offsetTop, node.offsetWidth, node.offsetHeight];
      if (node.offsetParent) out.offsetParent = refOf(node.offsetParent);
    }
    const r = node.getBoundingClientRect();
    out.rect = [r.left, r.top, r.right, r.bottom];
    const fi = frames.indexOf(node);
    if (fi >= 0) out.frameIndex = fi;
    if (depth < maxDepth) {
      for (const c of node.childNodes) {
        const k = walk(c, depth + 1);
        if (k) out.kids.push(k);
      }
    }
    return out;
  }
  return {
    root: document.documentElement ? walk(document.documentElement, 0) : null,
    scroll: [Math.round(window.scrollX), Math.round(window.scrollY)],
    scale: window.devicePixelRatio || 1,
  };
}

function xmlText(s) {
  // Characters XML 1.0 cannot carry become U+FFFD.
  return String(s)
    .replace(/[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g, '\uFFFD')
    .replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD')
    .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}
function xmlAttr(s) {
  return xmlText(s).replace(/"/g, '&quot;').replace(/\r/g, '&#13;').replace(/\n/g, '&#10;').replace(/\t/g, '&#9;');
}
function num(v) {
  const n = Number(v);
  if (!Number.isFinite(n)) return '0';
  return Number.isInteger(n) ? String(n) : String(Math.round(n * 1000) / 1000);
}

function emitDocument(doc, indent, out) {
  const attrs = [`url="${xmlAttr(doc.url)}"`];
  attrs.push(`scroll="${doc.data.scroll.map(num).join(' ')}"`);
  attrs.push(`scale="${num(doc.data.scale)}"`);
  out.push(`${indent}<document ${attrs.join(' ')}>`);
  if (doc.data.root) emitNode(doc.data.root, doc, indent + '  ', out);
  out.push(`${indent}</document>`);
}

function emitNode(n, doc, indent, out) {
  if (n.t === 'text') {
    out.push(`${indent}<text>${xmlText(n.v)}</text>`);
    return;
  }
  if (n.t === 'comment') {
    out.push(`${indent}<comment>${xmlText(n.v)}</comment>`);
    return;
  }
  let head = `${indent}<element tag="${xmlAttr(n.tag)}" ref="${n.ref}"`;
  if (n.ns) head += ` ns="${n.ns}"`;
  if (n.offsets) head += ` offsets="${n.offsets.map(num).join(' ')}"`;
  if (n.offsetParent) head += ` offset-parent="${n.offsetParent}"`;
  head += ` rect="${n.rect.map(num).join(' ')}"`;
  const child = n.frameIndex !== undefined ? doc.children.get(n.frameIndex) : null;
  if (!n.attrs.length && !n.kids.length && !child) {
    out.push(head + '/>');
    return;
  }
  out.push(head + '>');
  for (const [k, v] of n.attrs) out.push(`${indent}  <attr name="${xmlAttr(k)}" value="${xmlAttr(v)}"/>`);
  for (const k of n.kids) emitNode(k, doc, indent + '  ', out);
  if (child) emitDocument(child, indent + '  ', out);
  out.push(`${indent}</element>`);
}

async function captureFrame(frame, url) {
  const data = await frame.evaluate(walkDocument, MAX_DEPTH);
  const doc = { url: url || frame.url(), data, children: new Map() };
  for (const child of frame.childFrames()) {
    const handle = await child.frameElement();
    const index = await frame.evaluate(
      (el) => Array.from(document.querySelectorAll('frame,iframe')).indexOf(el), handle);
    await handle.dispose();
    if (index >= 0) doc.children.set(index, await captureFrame(child, null));
  }
  return doc;
}

// The snapshot of a page loaded in a playwright page, as XML text; `url` is recorded as the
// top document's address (default: the address the page has).
async function snapshotOf(page, url) {
  const top = await captureFrame(page.mainFrame(), url || page.url());
  const out = ['<?xml version="1.0" encoding="UTF-8"?>', '<snapshot version="1">'];
  emitDocument(top, '  ', out);
  out.push('</snapshot>', '');
  return out.join('\n');
}

module.exports = { snapshotOf, LAUNCH_FLAGS };
