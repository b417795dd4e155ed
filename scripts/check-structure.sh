#!/usr/bin/env bash
# Checks the house rules of the product code (app/src, packages/*/src,
# runner; never tests, testing/ or bench/). Each rule is one function below;
# a finding is printed as
#
#   file:line: rule: what is wrong
#
# and the check fails when any rule found something.
#
#   scripts/check-structure.sh              check the product sources (tracked or new)
#   scripts/check-structure.sh FILE...      check the given files (as product code)
#   scripts/check-structure.sh --self-test  check the checker
#
# The rules:
#   qdebug             no qDebug in product code: log through foundation::logger()
#   instance           no call of an `instance()` accessor outside the files
#                      that make and install the process-wide objects (named
#                      process_wide* and *_install.*); everything else takes
#                      what it needs through its constructor or arguments.
#                      (The toolkit's own application object is not ours.)
#   exception-text     no exception text (`what()`) inside a translated message
#                      (`t(...)`, `tn(...)`, `tr(...)` with its `.arg(...)`):
#                      show the error's code through i18n::errorText and log
#                      the text
#   function-length    no function body over 150 lines: split it into named parts
#   namespaces         under app/src, namespaces follow folders: what a file
#                      defines is in a namespace that names a prefix of its
#                      folder path (ui/workspace/forwarding/x.h: ui,
#                      ui::workspace or ui::workspace::forwarding; the top
#                      folders chains, state and settings are the namespaces
#                      app_chains, app_state and app_settings), optionally
#                      followed by one inner namespace of its own that names
#                      no folder (a group of helpers such as `icons` or
#                      `detail`); ui/workspace/** is at least ui::workspace,
#                      ui/shell/** at least ui::shell, ui/models/** ui::models;
#                      the files of one folder agree on one namespace. A
#                      namespace block that only declares other namespaces'
#                      types ahead (`class X;`) is no finding.
#
# That the UI names no backend type is kept by the build: brannoc_core links
# the backend packages privately (app/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."

max_function_lines=150

# The scanner shared by the rules: reads each file, blanks comments, string
# and character literals and preprocessor lines (keeping line breaks, so
# braces or words in them do not count) and runs one rule over it.
read -r -d '' scanner <<'PYTHON' || true
import os
import re
import sys

TOKEN = re.compile(r'''
    (?P<line>//[^\n]*)
  | (?P<block>/\*.*?\*/)
  | (?P<raw>R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)")
  | (?P<string>"(?:\\.|[^"\\\n])*")
  | (?P<char>'(?:\\.|[^'\\\n])*')
  | (?P<pre>^[ \t]*\#(?:\\\n|[^\n])*)
''', re.S | re.M | re.X)


def blank(text):
    def keep_breaks(match):
        found = match.group(0)
        if match.group('string') or match.group('raw'):
            # Kept as an empty literal, so a call still sees an argument.
            return '""' + re.sub(r'[^\n]', ' ', found[2:])
        return re.sub(r'[^\n]', ' ', found)
    return TOKEN.sub(keep_breaks, text)


def line_of(text, at):
    return text.count('\n', 0, at) + 1


def group_end(text, at):
    """The end (exclusive) of the bracket group opening at `at`."""
    closing = {'(': ')', '[': ']', '{': '}'}
    stack = []
    for i in range(at, len(text)):
        c = text[i]
        if c in closing:
            stack.append(closing[c])
        elif stack and c == stack[-1]:
            stack.pop()
            if not stack:
                return i + 1
    return len(text)


def rule_qdebug(path, code):
    for m in re.finditer(r'\bqDebug\b', code):
        yield line_of(code, m.start()), 'qDebug in product code; log through foundation::logger()'


def allowed_instance_caller(path):
    name = os.path.basename(path)
    return name.startswith('process_wide') or re.search(r'_install\.[^.]+$', name) is not None


def rule_instance(path, code):
    if allowed_instance_caller(path):
        return
    for m in re.finditer(r'\binstance\s*\(\s*\)', code):
        before = code[:m.start()]
        after = code[m.end():]
        # The toolkit's application object is not one of the program's.
        if re.search(r'\bQ\w*Application\s*::\s*$', before):
            continue
        # Declaring or defining the accessor is no call of it.
        if re.search(r'\bstatic\s+[\w:<>,\s*&]*$', before[-200:]):
            continue
        if re.match(r'\s*(const\s*)?\{', after) and re.search(r'[\w>]\s*[*&]?\s*\w+\s*::\s*$', before[-200:]):
            continue
        yield (line_of(code, m.start()),
               'instance() called outside the process-wide objects and install files '
               '(process_wide*, *_install.*); take the object through the constructor or an argument')


TRANSLATED = re.compile(r'(?<![\w.>:])(?:i18n\s*::\s*)?(?:t|tn|tr|QObject\s*::\s*tr)\s*\(|'
                        r'\bQ\w*Application\s*::\s*translate\s*\(')


def rule_exception_text(path, code):
    for m in TRANSLATED.finditer(code):
        end = group_end(code, m.end() - 1)
        # The message's .arg(...) calls belong to it.
        while True:
            arg = re.match(r'\s*\.\s*arg\s*\(', code[end:])
            if not arg:
                break
            end = group_end(code, end + arg.end() - 1)
        if re.search(r'\bwhat\s*\(\s*\)', code[m.start():end]):
            yield (line_of(code, m.start()),
                   'exception text inside a translated message; show the error by its code '
                   '(i18n::errorText) and log the text')


def is_function_header(header):
    header = header.strip()
    if not header or re.match(r'(template\s*<.*>\s*)?(class|struct|union|enum|namespace|extern)\b', header, re.S):
        return False
    if re.search(r'(?<![=!<>+\-*/%&|^])=(?!=)', re.sub(r'\boperator\s*\S+?\s*\(', 'operator(', header)):
        return False  # an initialiser or a lambda held by a variable
    qualifiers = r'(\s*(const|noexcept|override|final|mutable|volatile|&&?|->\s*[\w:<>,\s*&]+|noexcept\s*\(.*\)))*'
    if re.search(r'\)' + qualifiers + r'\s*$', header, re.S):
        return True
    # A constructor whose initialiser list ends with a braced member.
    return re.search(r'\)\s*(noexcept\s*)?:(?!:)', header) is not None and header.endswith('}')


def is_member_init_brace(header):
    header = header.strip()
    return re.search(r'\)\s*(noexcept\s*)?:(?!:)', header) is not None and re.search(r'[\w>]$', header) is not None


def rule_function_length(path, code):
    limit = int(os.environ.get('MAX_FUNCTION_LINES', '150'))
    # Scopes that hold declarations (files, namespaces, classes) are walked;
    # the body of a function or of anything else is skipped to its end.
    header_start = 0
    depth_kinds = []
    i = 0
    n = len(code)
    while i < n:
        c = code[i]
        if c in ';':
            header_start = i + 1
        elif c == '}':
            if depth_kinds:
                kind = depth_kinds.pop()
                if kind != 'init':
                    header_start = i + 1
        elif c == '{':
            header = code[header_start:i]
            stripped = header.strip()
            if is_member_init_brace(header):
                depth_kinds.append('init')
            elif re.match(r'(template\s*<.*>\s*)?(class|struct|union|namespace|extern)\b', stripped, re.S) \
                    and not re.search(r'=', stripped):
                depth_kinds.append('scope')
                header_start = i + 1
            else:
                end = group_end(code, i)
                if is_function_header(header):
                    first, last = line_of(code, i), line_of(code, end - 1)
                    if last - first + 1 > limit:
                        start = header_start + len(header) - len(header.lstrip())
                        name = re.search(r'([~\w:]+|operator\s*\S+)\s*\(', header)
                        yield (line_of(code, start),
                               f'function {name.group(1) if name else ""} is {last - first + 1} lines long '
                               f'(at most {limit}); split it into named parts')
                i = end
                header_start = i
                continue
        i += 1


# Namespaces follow folders (app/src only): see the rule list at the top.
NAMESPACE_ROOTS = {'chains': 'app_chains', 'state': 'app_state', 'settings': 'app_settings'}
NAMESPACE_AT_LEAST = {'ui/workspace': 'ui::workspace', 'ui/shell': 'ui::shell', 'ui/models': 'ui::models'}
FORWARD_ONLY = re.compile(r'\s*((template\s*<[^;{}]*>\s*)?(class|struct|union)\s+\w+\s*;'
                          r'|enum\s+(class\s+|struct\s+)?\w+\s*(:\s*[\w:\s]+)?;)')


def folder_namespace(path):
    """The namespace path a file's folder names, or None outside app/src."""
    parts = os.path.normpath(path).split(os.sep)
    for i in range(len(parts) - 1):
        if parts[i] == 'app' and parts[i + 1] == 'src':
            folders = parts[i + 2:-1]
            if not folders:
                return None
            return [NAMESPACE_ROOTS.get(folders[0], folders[0])] + folders[1:], '/'.join(folders)
    return None


def namespace_blocks(code):
    """(full name, line, defines something) for each named namespace block."""
    found = []
    header_start = 0
    stack = []  # one entry per open brace: the namespace name, or None

    def names():
        return [n for n in stack if n]

    i, n = 0, len(code)
    while i < n:
        c = code[i]
        if c == ';':
            header_start = i + 1
        elif c == '}':
            if stack:
                stack.pop()
            header_start = i + 1
        elif c == '{':
            header = code[header_start:i]
            m = re.match(r'\s*(inline\s+)?namespace\s*([\w:]*)\s*$', header)
            if m:
                name = m.group(2)
                end = group_end(code, i)
                body = code[i + 1:end - 1]
                # A body that holds nothing but forward declarations and inner blocks.
                flat = body
                while True:
                    inner = re.search(r'namespace\s*[\w:]*\s*\{', flat)
                    if not inner:
                        break
                    close = group_end(flat, inner.end() - 1)
                    flat = flat[:inner.start()] + flat[close:]
                defines = FORWARD_ONLY.sub('', flat).strip() != ''
                full = names() + (name.split('::') if name else [])
                if name:
                    found.append(('::'.join(full), line_of(code, i), defines))
                stack.append(name or '')
            else:
                # Anything else: skipped whole.
                i = group_end(code, i)
                header_start = i
                continue
            header_start = i + 1
        i += 1
    return found


NAMESPACE_HOMES = {}


def all_folders():
    folders = set()
    for root, dirs, _ in os.walk('app/src'):
        folders.update(dirs)
    return folders


def rule_namespaces(path, code):
    place = folder_namespace(path)
    if place is None:
        return
    wanted, folder = place
    folder_names = all_folders()
    for name, line, defines in namespace_blocks(code):
        if not defines:
            continue
        parts = name.split('::')
        common = 0
        while common < min(len(parts), len(wanted)) and parts[common] == wanted[common]:
            common += 1
        home, inner = parts[:common], parts[common:]
        if not home or len(inner) > 1 or (inner and inner[0] in folder_names):
            yield (line, f'namespace {name} does not follow the folder {folder}: '
                         f'use a prefix of {"::".join(wanted)}')
            continue
        least = next((v for k, v in NAMESPACE_AT_LEAST.items() if folder == k or folder.startswith(k + '/')), None)
        if least and not '::'.join(home + ['']).startswith(least + '::'):
            yield (line, f'namespace {name} under {folder}: files there are at least in {least}')
            continue
        NAMESPACE_HOMES.setdefault(folder, {}).setdefault('::'.join(home), []).append(f'{path}:{line}')


def finish_namespaces():
    for folder, homes in sorted(NAMESPACE_HOMES.items()):
        if len(homes) < 2:
            continue
        listed = '; '.join(f'{home} ({len(where)}: {where[0]})' for home, where in sorted(homes.items()))
        yield f'app/src/{folder}: namespaces: the folder\'s files disagree on their namespace: {listed}'


RULES = {
    'qdebug': rule_qdebug,
    'instance': rule_instance,
    'exception-text': rule_exception_text,
    'function-length': rule_function_length,
    'namespaces': rule_namespaces,
}
FINISH = {'namespaces': finish_namespaces}

rule = RULES[sys.argv[1]]
found = 0
for path in sys.argv[2:]:
    with open(path, encoding='utf-8', errors='replace') as f:
        code = blank(f.read())
    for line, message in rule(path, code):
        print(f'{path}:{line}: {sys.argv[1]}: {message}')
        found += 1
for message in FINISH.get(sys.argv[1], lambda: [])():
    print(message)
    found += 1
sys.exit(1 if found else 0)
PYTHON

run_rule() {
  local rule=$1
  shift
  MAX_FUNCTION_LINES=$max_function_lines python3 -c "$scanner" "$rule" "$@"
}

# The rules; each gets the files to check and fails when it finds something.
check_qdebug() { run_rule qdebug "$@"; }
check_instance() { run_rule instance "$@"; }
check_exception_text() { run_rule exception-text "$@"; }
check_function_length() { run_rule function-length "$@"; }
check_namespaces() { run_rule namespaces "$@"; }

rules=(check_qdebug check_instance check_exception_text check_function_length check_namespaces)

product_files() {
  git ls-files --cached --others --exclude-standard \
    'app/src/*.cpp' 'app/src/*.h' 'packages/*/src/*.cpp' 'packages/*/src/*.h' 'runner/*.cpp' 'runner/*.h' |
    grep -v '^runner/tests/'
}

self_test() {
  local dir
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' RETURN
  mkdir -p "$dir/ok"
  cat >"$dir/bad.cpp" <<'EOF'
void f() {
  qDebug() << "x";
  auto& s = Settings::instance();
  label->setText(i18n::t("x.failed", {QString::fromUtf8(e.what())}));
  show(tr("Failed: %1").arg(error.what()));
}
EOF
  cat >"$dir/ok/good.cpp" <<'EOF'
// qDebug() and Settings::instance() in a comment, t("x", {e.what()}) too.
Settings& Settings::instance() { return *installed; }
class Holder {
  static Holder* instance() { return _instance; }
};
void f() {
  log("qDebug instance() what()");
  auto* app = QCoreApplication::instance();
  label->setText(i18n::t("x.failed", {i18n::errorText(e)}));
  logger().e(std::string("f: ") + e.what());
}
EOF
  cat >"$dir/ok/settings_install.cpp" <<'EOF'
void installAll() { Settings::instance().load(); }
EOF
  {
    echo 'namespace a {'
    echo 'Widget::Widget(int a) : Base(a), _x{1} {'
    for _ in $(seq 1 148); do echo '  step("}{");'; done
    echo '}'
    echo 'class C {'
    echo '  void g() const {'
    for _ in $(seq 1 150); do echo '  if (x) { y(); }'; done
    echo '  }'
    echo '};'
    echo 'const auto table = [] {'
    for _ in $(seq 1 150); do echo '  z();'; done
    echo '};'
    echo '}'
  } >"$dir/long.cpp"
  local out expected got status=0
  out=$(for r in qdebug instance exception-text function-length; do
          MAX_FUNCTION_LINES=$max_function_lines python3 -c "$scanner" "$r" "$dir/bad.cpp" "$dir/long.cpp" || true
        done)
  expected="bad.cpp:2:qdebug bad.cpp:3:instance bad.cpp:4:exception-text bad.cpp:5:exception-text long.cpp:153:function-length"
  got=$(printf '%s\n' "$out" | sed -n 's|^.*/\([^/:]*\):\([0-9]*\): \([a-z-]*\):.*|\1:\2:\3|p' | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$expected" ]; then
    echo "check-structure self-test: expected [$expected], got [$got]" >&2
    printf '%s\n' "$out" >&2
    status=1
  fi
  for r in qdebug instance exception-text function-length; do
    if ! out=$(MAX_FUNCTION_LINES=$max_function_lines python3 -c "$scanner" "$r" "$dir"/ok/*.cpp); then
      echo "check-structure self-test: allowed forms were reported by $r:" >&2
      printf '%s\n' "$out" >&2
      status=1
    fi
  done
  # Namespaces follow folders.
  mkdir -p "$dir/app/src/ui/workspace/unique_logs" "$dir/app/src/ui/pages/gps" "$dir/app/src/ui/workspace/forwarding"
  printf 'namespace ui {\nclass A {};\n}\n' >"$dir/app/src/ui/workspace/unique_logs/below.h"
  printf '#pragma once\nnamespace ui::shell {\nvoid f();\n}\n' >"$dir/app/src/ui/pages/gps/elsewhere.h"
  printf 'namespace ui {\nclass Ahead;\n}\nnamespace ui::workspace::forwarding {\nclass C {};\nnamespace icons {\nvoid g();\n}\n}\n' \
    >"$dir/app/src/ui/workspace/forwarding/good.h"
  printf 'namespace ui::workspace {\nvoid h();\n}\n' >"$dir/app/src/ui/workspace/forwarding/other.h"
  out=$(MAX_FUNCTION_LINES=$max_function_lines python3 -c "$scanner" namespaces \
          "$dir/app/src/ui/workspace/unique_logs/below.h" "$dir/app/src/ui/pages/gps/elsewhere.h" \
          "$dir/app/src/ui/workspace/forwarding/good.h" "$dir/app/src/ui/workspace/forwarding/other.h" || true)
  got=$(printf '%s\n' "$out" | sed -n 's|^.*/\([^/:]*\):\([0-9]*\): \([a-z-]*\):.*|\1:\2:\3|p; s|^.*/\(ui/[a-z_/]*\): namespaces: .*|\1:disagree|p' |
        tr '\n' ' ' | sed 's/ $//')
  expected="below.h:1:namespaces elsewhere.h:2:namespaces ui/workspace/forwarding:disagree"
  if [ "$got" != "$expected" ]; then
    echo "check-structure self-test: namespaces: expected [$expected], got [$got]" >&2
    printf '%s\n' "$out" >&2
    status=1
  fi
  [ $status -eq 0 ] && echo "check-structure self-test: ok"
  return $status
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
  exit
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(product_files)
fi
failed=0
for rule in "${rules[@]}"; do
  "$rule" "${files[@]}" || failed=1
done
if [ $failed -ne 0 ]; then
  echo "check-structure: the product code breaks the house rules above" >&2
  exit 1
fi
echo "check-structure: ${#files[@]} files keep the house rules (${rules[*]})"
