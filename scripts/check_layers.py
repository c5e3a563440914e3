#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own, or when headers include
each other in a loop.

The layers file (written by CMake) has one line per source: the layer's rank, its name and the
path relative to the source root, separated by tabs. A quoted include ("Services/x.h") is looked
up under the source root and then beside the including file; includes that resolve to no listed
file (generated files, system headers) are not judged. Layers below `--widget-rank` may not take
an angle include of the widget toolkit either (any header found in a --widget-dir).
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_layers(path):
    layers = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            rank, name, rel = line.split("\t")
            layers[rel] = (int(rank), name)
    return layers


def includes_of(root, rel):
    found = []
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                found.append((number, m.group(1), m.group(2)))
    return found


def resolve(layers, rel, target):
    beside = os.path.normpath(os.path.join(os.path.dirname(rel), target))
    for candidate in (os.path.normpath(target), beside):
        if candidate in layers:
            return candidate
    return None


def find_cycles(graph):
    """Strongly connected components of more than one file (Tarjan, iterative)."""
    index, low, on_stack, stack, cycles = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    cycles.append(sorted(component))
    return cycles


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True, help="the source root the includes are relative to")
    parser.add_argument("--layers", required=True, help="the layers file written by CMake")
    parser.add_argument("--widget-rank", type=int, required=True,
                        help="the lowest layer that may include widget headers")
    parser.add_argument("--widget-dir", action="append", default=[],
                        help="an include folder of the widget toolkit (repeatable)")
    parser.add_argument("--stamp", help="touched when every check passed")
    args = parser.parse_args()

    layers = read_layers(args.layers)
    widget_headers = set()
    for folder in args.widget_dir:
        if os.path.isdir(folder):
            module = os.path.basename(os.path.normpath(folder))
            widget_headers.add(module)
            for name in os.listdir(folder):
                widget_headers.add(name)
                widget_headers.add(module + "/" + name)

    errors = []
    graph = {}
    for rel in sorted(layers):
        rank, name = layers[rel]
        edges = graph.setdefault(rel, set())
        for number, kind, target in includes_of(args.root, rel):
            where = f"{os.path.join(args.root, rel)}:{number}"
            if kind == "<":
                if rank < args.widget_rank and target in widget_headers:
                    errors.append(f"{where}: error: layer '{name}' may not include the widget "
                                  f"header <{target}>; widgets belong to the views layer")
                continue
            hit = resolve(layers, rel, target)
            if hit is None:
                continue
            edges.add(hit)
            their_rank, their_name = layers[hit]
            if their_rank > rank:
                errors.append(f"{where}: error: \"{target}\" is in layer '{their_name}', above "
                              f"'{name}' ({rel}); a layer includes only its own and lower layers")

    for cycle in find_cycles(graph):
        errors.append("error: include cycle between " + ", ".join(
            os.path.join(args.root, member) for member in cycle))

    if errors:
        for line in errors:
            print(line, file=sys.stderr)
        print(f"check_layers: {len(errors)} problem(s); see the layers in CMakeLists.txt",
              file=sys.stderr)
        if args.stamp and os.path.exists(args.stamp):
            os.remove(args.stamp)
        return 1
    if args.stamp:
        with open(args.stamp, "w", encoding="utf-8") as f:
            f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
