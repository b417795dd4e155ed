#!/usr/bin/env bash
# Checks the tracked C++ sources for the co_await forms that GCC 12
# miscompiles (the exact rule is at the top of
# packages/foundation/src/foundation/async.h):
#
#   brace      a braced temporary in the operand: `T{...}`, `{...}`, a lambda
#              (its closure is destroyed twice when it owns anything)
#   ternary    a conditional operator in the operand
#   condition  an operand other than a named local (`x`, `*x`, `std::move(x)`)
#              in the condition of an if, while or switch
#   member     `co_return _member;`: GCC 12 moves from a data member named in
#              co_return as if it were a local, and leaves it empty; return
#              a local copy instead (`auto copy = _member; co_return copy;`)
#
# Each finding is printed as file:line: form: source line, and the check
# fails when there is one. A line may carry `// co_await-ok: <why>` when the
# form is known to be safe there (for example a braced temporary that owns
# nothing); prefer naming the value instead.
#
#   scripts/check-co-await.sh              check `git ls-files '*.cpp' '*.h'`
#   scripts/check-co-await.sh FILE...      check the given files
#   scripts/check-co-await.sh --self-test  check the checker
set -euo pipefail
cd "$(dirname "$0")/.."

read -r -d '' checker <<'PERL' || true
use strict;
use warnings;

# Blanks comments, string and character literals (keeping line breaks), so
# braces and question marks in them do not count.
sub blank {
  my ($text) = @_;
  $text =~ s{
      (//[^\n]*)
    | (/\*.*?\*/)
    | (R"([^(\s]*)\(.*?\)\4")
    | ("(?:\\.|[^"\\\n])*")
    | ('(?:\\.|[^'\\\n])*')
  }{
    my $m = $&;
    $m =~ s/[^\n]/ /g;
    $m;
  }gsex;
  return $text;
}

# The end (exclusive) of the bracket group opening at $i.
sub group_end {
  my ($s, $i) = @_;
  my %close = ('(' => ')', '[' => ']', '{' => '}');
  my @stack;
  for (my $j = $i; $j < length $s; ++$j) {
    my $c = substr($s, $j, 1);
    if (exists $close{$c}) { push @stack, $close{$c}; }
    elsif (@stack && $c eq $stack[-1]) { pop @stack; return $j + 1 unless @stack; }
  }
  return length $s;
}

# The operand of the co_await that ends at $i: a unary-expression, that is
# prefix operators, then a name, literal, bracket group or lambda, then
# postfix calls, subscripts, braces and member accesses.
sub operand {
  my ($s, $i) = @_;
  my $start = $i;
  my $n = length $s;
  $i++ while $i < $n && substr($s, $i, 1) =~ /\s/;
  $i++ while $i < $n && substr($s, $i, 1) =~ /[*&!~]/;
  $i++ while $i < $n && substr($s, $i, 1) =~ /\s/;
  # A lambda: its closure is a braced temporary whatever follows.
  return substr($s, $start, $i - $start) . '[]{}' if $i < $n && substr($s, $i, 1) eq '[';
  if ($i < $n && substr($s, $i, 1) =~ /[(\[{]/) {
    $i = group_end($s, $i);
  } elsif (substr($s, $i) =~ /^((?:::)?\w+(?:\s*::\s*\w+)*)/) {
    $i += length $1;
  }
  while ($i < $n) {
    my $rest = substr($s, $i);
    if ($rest =~ /^(\s*)([(\[{])/) {
      $i = group_end($s, $i + length $1);
    } elsif ($rest =~ /^(\s*(?:\.|->)\s*(?:template\s+)?~?\w+)/) {
      $i += length $1;
    } elsif ($rest =~ /^\s*</ && substr($s, $start, $i - $start) =~ /\w$/) {
      # Template arguments: up to the matching '>'.
      my $depth = 0;
      my $j = index($s, '<', $i);
      for (; $j < $n; ++$j) {
        my $c = substr($s, $j, 1);
        if ($c eq '<') { ++$depth; }
        elsif ($c eq '>' && substr($s, $j - 1, 1) ne '-') { --$depth; last if $depth == 0; }
        elsif ($c eq ';' || $c eq '{') { last; }
      }
      last if $j >= $n || substr($s, $j, 1) ne '>';
      $i = $j + 1;
    } elsif ($rest =~ /^(\s*->\s*\w+)/) {
      $i += length $1;
    } else {
      last;
    }
  }
  return substr($s, $start, $i - $start);
}

# True when the co_await at $i sits in the condition of an if, while or
# switch (not in the init-statement of an if or switch).
sub in_condition {
  my ($s, $i) = @_;
  my $depth = 0;
  my $semicolon = 0;
  for (my $j = $i - 1; $j >= 0; --$j) {
    my $c = substr($s, $j, 1);
    if ($c eq ')' || $c eq ']') { ++$depth; }
    elsif ($c eq '[') { --$depth if $depth > 0; }
    elsif ($c eq '(') {
      if ($depth > 0) { --$depth; next; }
      my $before = substr($s, 0, $j);
      if ($before =~ /\b(?:if|while|switch)\s*(?:constexpr\s*)?$/) {
        return 1 if $semicolon;
        # Before the `;` of an init-statement is not the condition.
        my $end = group_end($s, $j);
        my $d = 0;
        for (my $k = $i; $k < $end - 1; ++$k) {
          my $c2 = substr($s, $k, 1);
          if ($c2 =~ /[(\[{]/) { ++$d; }
          elsif ($c2 =~ /[)\]}]/) { --$d; }
          elsif ($c2 eq ';' && $d == 0) { return 0; }
        }
        return 1;
      }
      $semicolon = 0;
    }
    elsif ($c eq ';') { return 0 if $depth == 0 && $semicolon; $semicolon = 1 if $depth == 0; }
    elsif ($c eq '{' || $c eq '}') { return 0 if $depth == 0; }
  }
  return 0;
}

my $found = 0;
for my $file (@ARGV) {
  open(my $fh, '<', $file) or die "check-co-await: cannot read $file: $!\n";
  local $/;
  my $raw = <$fh>;
  close $fh;
  next unless $raw =~ /\bco_(?:await|return)\b/;
  my @lines = split /\n/, $raw, -1;
  my $s = blank($raw);
  while ($s =~ /\bco_await\b/g) {
    my $at = pos($s);
    my $line = 1 + (substr($s, 0, $at) =~ tr/\n//);
    next if $lines[$line - 1] =~ m{//\s*co_await-ok:};
    # The declaration of an operator co_await awaits nothing.
    next if substr($s, 0, $at - length 'co_await') =~ /\boperator\s*$/;
    my $op = operand($s, $at);
    my @forms;
    push @forms, 'brace' if $op =~ /[{]/;
    push @forms, 'ternary' if $op =~ /\?/;
    if (in_condition($s, $at - length 'co_await')) {
      push @forms, 'condition' unless $op =~ /^\s*(?:\*\s*)?\w+\s*$/ || $op =~ /^\s*std::move\(\s*\w+\s*\)\s*$/;
    }
    next unless @forms;
    (my $text = $lines[$line - 1]) =~ s/^\s+//;
    print "$file:$line: ", join(',', @forms), ": $text\n";
    $found++;
  }
  while ($s =~ /\bco_return\s+(?:this\s*->\s*)?_\w+\s*;/g) {
    my $line = 1 + (substr($s, 0, pos($s)) =~ tr/\n//);
    next if $lines[$line - 1] =~ m{//\s*co_await-ok:};
    (my $text = $lines[$line - 1]) =~ s/^\s+//;
    print "$file:$line: member: $text\n";
    $found++;
  }
}
exit($found ? 1 : 0);
PERL

self_test() {
  local dir
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' RETURN
  cat >"$dir/bad.cpp" <<'EOF'
void f() {
  co_await take(Row{.id = 1});
  auto x = co_await onWorker([name] { return name.size(); });
  co_await [this]() -> QCoro::Task<> { co_return; }();
  co_await (fast ? quick() : slow());
  co_await send(flag ? a : b);
  co_await std::vector<std::string>{"a"}.front().size();
  if (co_await connect()) co_return;
  while (!(co_await poll(port) == 7)) {}
  switch (co_await next()) {}
  if (co_await store.load(std::string("k"))) {}
  co_await Awaiter{pending};
  co_await take({1, 2});
}
QCoro::Task<Shared> Holder::get() { co_return _shared; }
EOF
  cat >"$dir/good.cpp" <<'EOF'
// co_await take(Row{}) in a comment is no finding.
void f() {
  co_await take(std::string("x"));
  co_await obj.method(a, b)->other();
  co_await std::move(task);
  co_await waiter;
  auto x = co_await f();
  auto y = co_await g() ? 1 : 2;
  auto z = fast ? co_await quick(1) : co_await slow(2);
  co_await ptr->run(std::make_shared<int>(3));
  co_await withTimeout<int>(std::move(t), 5s);
  if (auto ok = co_await connect(); ok) co_return;
  if (co_await std::move(task)) {}
  while (co_await waiter) {}
  if (co_await *pending) {}
  for (auto v : co_await list()) {}
  log("co_await f(T{})");
  co_await take(Row{});  // co_await-ok: Row owns nothing
  if (ready) { co_await step(); }
}
struct Waiter {
  auto operator co_await() { return Awaitable{*this}; }
};
EOF
  local out
  out=$(perl -e "$checker" "$dir/bad.cpp" || true)
  local expected="2:brace 3:brace 4:brace 5:ternary 6:ternary 7:brace 8:condition 9:condition 10:condition 11:condition 12:brace 13:brace 15:member"
  local got
  got=$(printf '%s\n' "$out" | sed -n 's/^[^:]*:\([0-9]*\): \([a-z,]*\):.*/\1:\2/p' | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$expected" ]; then
    echo "check-co-await self-test: forbidden forms: expected [$expected], got [$got]" >&2
    printf '%s\n' "$out" >&2
    return 1
  fi
  if ! out=$(perl -e "$checker" "$dir/good.cpp"); then
    echo "check-co-await self-test: allowed forms were reported:" >&2
    printf '%s\n' "$out" >&2
    return 1
  fi
  echo "check-co-await self-test: ok"
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
  exit
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
if ! perl -e "$checker" "${files[@]}"; then
  echo "check-co-await: the forms above are miscompiled by GCC 12; await a named local instead" \
       "(see the top of packages/foundation/src/foundation/async.h)" >&2
  exit 1
fi
