#!/usr/bin/env python3
"""Flame graphs from perf without outside tools (used by scripts/flamegraph).

  perf script | c++filt | flamegraph.py fold > stacks.folded
  flamegraph.py svg TITLE < stacks.folded > graph.svg

fold keeps the stacks that the benchmark library's runner leads to and starts each of them at
the frame it called (the benchmark's function, or the one it was inlined into).
"""
import html
import re
import sys
import zlib


def fold(lines):
    stacks = {}
    frames = []  # innermost first: (name, object file)

    def flush():
        # The stack starts at the frame the benchmark library called: the benchmark's own
        # function, or what it was inlined into.
        start = None
        for i, (name, obj) in enumerate(frames):
            if 'libbenchmark' in obj:
                start = i
                break
        if start is None or start == 0:
            return
        key = ';'.join(name for name, _ in reversed(frames[:start]))
        stacks[key] = stacks.get(key, 0) + 1

    for line in lines:
        line = line.rstrip('\n')
        if not line.strip() or line[0] not in ' \t':
            flush()
            frames = []
            continue
        parts = line.strip().split(' ', 1)
        if len(parts) < 2:
            continue
        m = re.search(r'\s+\((\S+)\)$', parts[1])
        obj = m.group(1) if m else ''
        name = re.sub(r'\s+\(\S+\)$', '', parts[1])
        name = re.sub(r'\+0x[0-9a-f]+$', '', name)
        if not name.startswith('('):
            name = re.sub(r'\(.*\)( const)?$', '', name)
        if name == '[unknown]':
            name = '[' + obj.rsplit('/', 1)[-1] + ']'
        frames.append((name, obj))
    flush()
    for key, n in sorted(stacks.items()):
        print(key, n)


def svg(title, lines):
    root = {'n': 0, 'kids': {}}
    for line in lines:
        line = line.rstrip('\n')
        if not line:
            continue
        stack, n = line.rsplit(' ', 1)
        n = int(n)
        node = root
        node['n'] += n
        for f in stack.split(';'):
            node = node['kids'].setdefault(f, {'n': 0, 'kids': {}})
            node['n'] += n
    width, row, pad = 1400, 17, 30
    total = max(root['n'], 1)
    boxes = []

    def depth_of(node):
        return 1 + max((depth_of(k) for k in node['kids'].values()), default=0)

    depth = depth_of(root)
    height = pad * 2 + depth * row

    def place(node, name, x, level):
        w = node['n'] / total * (width - 20)
        if w < 0.3:
            return
        y = height - pad - (level + 1) * row
        boxes.append((name, node['n'], x, y, w))
        for kid_name, kid in sorted(node['kids'].items()):
            place(kid, kid_name, x, level + 1)
            x += kid['n'] / total * (width - 20)

    x = 10
    for kid_name, kid in sorted(root['kids'].items()):
        place(kid, kid_name, x, 0)
        x += kid['n'] / total * (width - 20)
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'font-family="monospace" font-size="11">',
           f'<rect width="100%" height="100%" fill="#f8f8f0"/>',
           f'<text x="10" y="20" font-size="14">{html.escape(title)}, {total} samples</text>']
    for name, n, x, y, w in boxes:
        h = zlib.crc32(name.encode())
        color = f'rgb({205 + h % 50},{80 + (h >> 8) % 120},{40 + (h >> 16) % 50})'
        label = name if len(name) * 6.6 < w - 4 else name[:max(0, int((w - 4) / 6.6) - 2)] + '..'
        text = f'<text x="{x + 2:.1f}" y="{y + 12}">{html.escape(label)}</text>' if w > 20 else ''
        out.append(f'<g><title>{html.escape(name)}: {n} samples ({100 * n / total:.1f}%)</title>'
                   f'<rect x="{x:.1f}" y="{y}" width="{w:.1f}" height="{row - 1}" fill="{color}"/>{text}</g>')
    out.append('</svg>')
    print('\n'.join(out))


if __name__ == '__main__':
    if len(sys.argv) >= 2 and sys.argv[1] == 'fold':
        fold(sys.stdin)
    elif len(sys.argv) == 3 and sys.argv[1] == 'svg':
        svg(sys.argv[2], sys.stdin)
    else:
        sys.exit(__doc__)
