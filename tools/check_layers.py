#!/usr/bin/env python3
"""Prints how the folders of src/ depend on each other and fails when two of them do so in a circle.

Three graphs, each folder -> the folders it uses:
  includes   an #include "<folder>/..." in a file of the folder;
  libraries  the folder's library names another folder's library in its DEPS (src/CMakeLists.txt);
  members    a .cpp of the folder defines a member of a class that another folder declares, which
             binds that folder to this one (the class is not whole without it).
The folders must form a stack: no folder may reach itself again through any of the graphs (each
checked alone and all of them together). Exit status 1 on a circle, with the folders named.

Usage: tools/check_layers.py [repository root]
"""
import os
import re
import sys
from collections import defaultdict

SOURCE_SUFFIXES = ('.h', '.cpp')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)
MODULE = re.compile(r'nw_module\(\s*(\w+)(.*?)\)', re.S)
CLASS = re.compile(r'^\s*(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)\b(?:\s+final)?\s*(?::[^;{]*)?\{', re.M)
# A function defined at namespace scope: starts in the first column, names Class::member( and ends
# the line without a semicolon (a declaration or a call would have one).
DEFINITION = re.compile(r'^(?![\s#/])(?!return\b|using\b|namespace\b)[^;\n(]*?\b(\w+)::~?\w+\s*\([^;\n]*$', re.M)


def folders(src):
    return sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))


def files_of(src, folder):
    for base, _, names in os.walk(os.path.join(src, folder)):
        for name in names:
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(base, name)


def read(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return f.read()


def include_graph(src, names):
    graph = defaultdict(lambda: defaultdict(int))
    for folder in names:
        for path in files_of(src, folder):
            for used in INCLUDE.findall(read(path)):
                if used in names and used != folder:
                    graph[folder][used] += 1
    return graph


def library_graph(src, names):
    text = read(os.path.join(src, 'CMakeLists.txt'))
    text = re.sub(r'#[^\n]*', '', text)
    folder_of = {}
    deps_of = {}
    for lib, body in MODULE.findall(text):
        dirs = re.search(r'DIRS\s+([\w/\s]+?)(?:\bDEPS\b|$)', body, re.S)
        deps = re.search(r'DEPS\s+(.*)$', body, re.S)
        first = dirs.group(1).split()[0] if dirs else ''
        folder_of[lib] = first.split('/')[0]
        deps_of[lib] = deps.group(1).split() if deps else []
    graph = defaultdict(lambda: defaultdict(int))
    for lib, deps in deps_of.items():
        for dep in deps:
            a, b = folder_of.get(lib), folder_of.get(dep)
            if a in names and b in names and a != b:
                graph[a][b] += 1
    return graph


def member_graph(src, names):
    declared = defaultdict(set)  # class name -> folders whose headers declare it
    for folder in names:
        for path in files_of(src, folder):
            if path.endswith('.h'):
                for cls in CLASS.findall(read(path)):
                    declared[cls].add(folder)
    graph = defaultdict(lambda: defaultdict(int))
    for folder in names:
        for path in files_of(src, folder):
            if not path.endswith('.cpp'):
                continue
            for cls in DEFINITION.findall(read(path)):
                homes = declared.get(cls, set())
                if len(homes) == 1:
                    (home,) = homes
                    if home != folder:
                        graph[home][folder] += 1
    return graph


def circles(graph, names):
    """The strongly connected components with more than one folder (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in graph.get(v, {}):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for v in names:
        if v not in index:
            visit(v)
    return found


def stack_order(graph, names):
    """The folders bottom to top: each after every folder it uses (the graph has no circle)."""
    placed, order = set(), []
    while len(order) < len(names):
        ready = [f for f in names if f not in placed and all(b in placed for b in graph.get(f, {}))]
        # Level by level: a folder joins once everything it uses has; within a level, by name.
        for f in ready:
            placed.add(f)
            order.append(f)
    return order


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    src = os.path.join(root, 'src')
    names = folders(src)
    graphs = {
        'includes': include_graph(src, names),
        'libraries': library_graph(src, names),
        'members': member_graph(src, names),
    }
    combined = defaultdict(lambda: defaultdict(int))
    failed = False
    for title, graph in graphs.items():
        print(f'{title}:')
        for folder in names:
            uses = graph.get(folder, {})
            if uses:
                print(f'  {folder} -> ' + ', '.join(f'{b} ({n})' for b, n in sorted(uses.items())))
            for b, n in uses.items():
                combined[folder][b] += n
        for component in circles(graph, names):
            failed = True
            print(f'  CIRCLE through {", ".join(component)}')
    for component in circles(combined, names):
        failed = True
        print(f'all graphs together: CIRCLE through {", ".join(component)}')
    if not failed:
        print('no circles: the folders form a stack, bottom to top:')
        print('  ' + ', '.join(stack_order(combined, names)))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
