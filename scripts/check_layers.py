#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own, when a layer below the
views includes a widget header, when headers include each other in a loop, or when a file lies
outside the layer folders.

A file's layer is the top folder it lies in under the source root (`--layer`, lowest first): the
folder is the layer, so no list can go stale. Only the program's own files (`--program`) may lie
at the top of the root; they stand above every layer.

Every include is judged, whatever its brackets: a quoted one is looked up beside the including
file and then under the source root, an angle one under the source root (the build puts the root
on the include path, so `<views/x.h>` is the project's own header as much as "views/x.h" is).
Includes that resolve to no file of the tree (generated files, system headers) are not judged.
Layers below `--widget-layer` may not include a header of the widget toolkit, in either form
(any name found in a --widget-dir, alone or after its module folder).

A header may name the only files that may include it, in a comment line of its own:
`// Included only by: views/shell/app_startup.cpp views/shell/app_routes.cpp` (paths under the
root; several such lines add up). Any other file that includes it fails the check: the service
locator's header says so, so that only start-up and the route table can ask the locator.
"""

import argparse
import os
import re
import sys

from check_report import finish

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
CONFINED = re.compile(r'^\s*//\s*Included only by:\s*(.+?)\s*$')


def sources_of(root):
    found = []
    for base, dirs, names in os.walk(root):
        dirs.sort()
        for name in sorted(names):
            found.append(os.path.relpath(os.path.join(base, name), root).replace(os.sep, "/"))
    return found


def layer_table(root, layers, programs):
    """rel -> (rank, layer name) for every file under root, and the files in no layer folder."""
    ranks = {name: rank for rank, name in enumerate(layers)}
    table, stray = {}, []
    for rel in sources_of(root):
        top = rel.split("/")[0]
        if "/" in rel and top in ranks:
            table[rel] = (ranks[top], top)
        elif rel in programs:
            table[rel] = (len(layers), "program")
        else:
            stray.append(rel)
    return table, stray


def includes_of(root, rel):
    found = []
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                found.append((number, m.group(1), m.group(2)))
    return found


def includers_allowed(root, rel):
    """The files the header says may include it, or None when it says nothing."""
    allowed = None
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for line in f:
            m = CONFINED.match(line)
            if m:
                allowed = (allowed or set()) | set(m.group(1).split())
    return allowed


def resolve(files, rel, kind, target):
    candidates = []
    if kind == '"':
        candidates.append(os.path.normpath(os.path.join(os.path.dirname(rel), target)))
    candidates.append(os.path.normpath(target))
    for candidate in candidates:
        if candidate in files:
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


def widget_header_names(folders):
    names = set()
    for folder in folders:
        if os.path.isdir(folder):
            module = os.path.basename(os.path.normpath(folder))
            names.add(module)
            for name in os.listdir(folder):
                names.add(name)
                names.add(module + "/" + name)
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True, help="the source root the includes are relative to")
    parser.add_argument("--layer", action="append", required=True,
                        help="a layer's folder under the root, lowest layer first (repeatable)")
    parser.add_argument("--widget-layer", required=True,
                        help="the lowest layer that may include widget headers")
    parser.add_argument("--program", action="append", default=[],
                        help="a file at the top of the root that is the program, above every layer")
    parser.add_argument("--widget-dir", action="append", default=[],
                        help="an include folder of the widget toolkit (repeatable)")
    parser.add_argument("--stamp", help="touched when every check passed")
    parser.add_argument("--list", help="writes rank, layer and path of every file, tab-separated")
    args = parser.parse_args()
    if args.widget_layer not in args.layer:
        parser.error(f"--widget-layer {args.widget_layer} is not one of the layers")
    widget_rank = args.layer.index(args.widget_layer)

    table, stray = layer_table(args.root, args.layer, set(args.program))
    if args.list:
        with open(args.list, "w", encoding="utf-8") as f:
            for rel in sorted(table):
                f.write(f"{table[rel][0]}\t{table[rel][1]}\t{rel}\n")
    widget_headers = widget_header_names(args.widget_dir)
    folders = ", ".join(f"{name}/" for name in args.layer)

    errors = [f"{os.path.join(args.root, rel)}: error: lies in no layer folder; a file goes in "
              f"the folder of its layer ({folders})" for rel in stray]
    confined = {}
    for rel in table:
        allowed = includers_allowed(args.root, rel)
        if allowed is not None:
            confined[rel] = allowed
    graph = {}
    for rel in sorted(table):
        rank, name = table[rel]
        edges = graph.setdefault(rel, set())
        for number, kind, target in includes_of(args.root, rel):
            where = f"{os.path.join(args.root, rel)}:{number}"
            shown = f"<{target}>" if kind == "<" else f'"{target}"'
            hit = resolve(table, rel, kind, target)
            if hit is None:
                if rank < widget_rank and target in widget_headers:
                    errors.append(f"{where}: error: layer '{name}' may not include the widget "
                                  f"header {shown}; widgets belong to the {args.widget_layer} layer")
                continue
            edges.add(hit)
            if hit in confined and rel not in confined[hit]:
                errors.append(f"{where}: error: {shown} may be included only by "
                              f"{', '.join(sorted(confined[hit]))}")
            their_rank, their_name = table[hit]
            if their_rank > rank:
                errors.append(f"{where}: error: {shown} is in layer '{their_name}', above "
                              f"'{name}' ({rel}); a layer includes only its own and lower layers")

    for cycle in find_cycles(graph):
        errors.append("error: include cycle between " + ", ".join(
            os.path.join(args.root, member) for member in cycle))

    return finish(errors, args.stamp, f"check_layers: {len(errors)} problem(s); a file's layer is its top "
                                      f"folder under {args.root}")

if __name__ == "__main__":
    sys.exit(main())
