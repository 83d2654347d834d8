#!/usr/bin/env python3
"""Differential test of rill's two modes.

usage: differential.py RILL [--count N] [--seed S]
                       [--jobs J] [--keep-going] [--print N]

Generates N random rill programs (the same ones for the same seed), runs
each with the binary in both modes in a temporary directory (empty
standard input, a time limit) and compares standard output and exit status
byte for byte. The normal mode keeps plans and line records
between passes; the reference mode (RILL_REFERENCE=1) takes the full path
every time, so every difference is a fault in what the normal mode keeps.

The programs run their lines again and again (loops, goto loops, calls,
recursion) so that the second and later passes of a line take the kept
paths: lines whose values change kind between passes, variables created on
later passes, one-line ifs that go both ways, errors raised on every pass,
eval lines whose text changes, array keys of every shape, loops over
arrays by integer index as a sieve runs them, names that are
expression texts, a program loaded by another. Every program terminates by
construction: loop counters are written by nothing but their for and next
lines, limits changed in a body stay bounded, gotos go forward or close a
counted loop, recursion is bounded by its argument, a subroutine calls only
itself or those defined before it, no stray else or endif stands inside a
block, and expressions that leave values on the value stack (whose filling
would keep a loop's test true) run only a few times. Nothing printed
depends on rand or the clock.

On a difference the program and both outputs are printed, the program is
saved under a temporary path and the run stops (with --keep-going it goes
on and reports every difference). Both builds ending with an exit status
other than 0 or 1 counts as a difference too: the interpreter exits with 0,
or 1 when an error stopped the run, so anything else is a crash (or a
sanitizer's report, with sanitizer builds, which are told to exit with 86). At the end: "N passed, N failed". --print N writes program N
(numbered as a report numbers it) and exits.
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 10.0
MAX_LINES = 96

# --- the generator ------------------------------------------------------

NUM_VARS = ["x", "y", "n", "t"]
STR_VARS = ["s", "u", "w"]
ARRAYS = ["a", "b", "g"]
# Names that are also expression texts: assignments to them must not be
# taken for the postfix forms kept under the same texts.
ODD_NAMES = ["x+1", "a+b", "1+2", "y*2", "s+u"]
RESULT_VARS = ["left", "mid", "right", "len", "instr", "match", "format", "int", "abs", "hex",
               "replace", "val", "str", "for", "this", "#", "jis", "asc", "trim"]
STRING_LITERALS = ['"a"', '"bc"', '""', '"x y"', '"k=v"', '"\\x41"', '"a\\"b"', '"12"',
                   '"3.5"', '" pad "', '"AbC"', '"1,2,3"', '"abcabc"', '"-7"', '"a\\nb"',
                   '"1e5"', '"then"', '"%d"', '"\\xff"', '"a[1]"', '"\\x00z"', '"AB,cd"',
                   '"ab"+"cd"']
NUMBER_LITERALS = ["0", "1", "2", "3", "5", "7", "10", "100", "0.5", "2.5", "0.25", "1.5",
                   "-2", "-1", "1e6", "1000001", "1000000", "123456789", "1e20", "1e-3",
                   "0.1", "4294967296", "3.75"]
OPERATORS = ["+", "-", "*", "/", "%", "^", "==", "<>", "<", ">", "<=", ">=", "&&", "||"]
# Deterministic uses of the dynamic names: their values never reach the
# output.
DYNAMIC_SAFE = ["(rand*0)", "(rand<99999)", "(rand>=0)", "(time.year>1999)", "(rand<0)",
                "(time.sec<60)"]
MATCH_PATTERNS = ['"a*c"', '"[0-9]"', '"?"', '"b*"', '"[-+(0-9]"', '"x"', '""', '"*"',
                  '"[a-c]"', '"\\\\*"', '"1*3"']
FORMAT_MASKS = ['"#,###"', '"000000"', '"##.##"', '"###,###"', '"ab"', '""', '"#"']
KEY_STRINGS = ['"a=b"', '"a b"', '"k"', '"1e+006"', '"x=1"', '" "']


class Context:
    """Where a statement is generated: the loop variables and parameters it
    may read, which subroutine it is in (it may call only those defined
    before), how deep it is nested, and whether it is inside a block if
    (whose partner search a stray else or endif would end)."""

    def __init__(self, sub=None, params=(), loop_vars=(), depth=0, sub_index=None):
        self.sub = sub
        self.params = list(params)
        self.loop_vars = list(loop_vars)
        self.depth = depth
        self.sub_index = sub_index
        self.in_block = False

    def inner(self, loop_var=None, block=False):
        c = Context(self.sub, self.params, self.loop_vars, self.depth + 1, self.sub_index)
        c.in_block = self.in_block or block
        if loop_var is not None:
            c.loop_vars.append(loop_var)
        return c


class Generator:
    """One random program, line by line (program() returns its text)."""

    def __init__(self, rng, max_lines=MAX_LINES, nested=False):
        self.r = rng
        self.max_lines = max_lines
        self.nested = nested  # a program that another one loads
        self.lines = []
        self.subs = []        # (name, params) defined so far
        self.labels = 0       # labels made so far (l1:, l2:, ...)
        self.loops = 0
        self.lates = 0        # variables late1, late2, ... created on later passes
        self.motifs = []      # expression texts used on several lines
        self.defined = set()  # fixed subroutines already written (hx, many, nest)
        self.done = {}        # simple lines written so far, by subroutine

    # -- helpers
    def chance(self, p):
        return self.r.random() < p

    def pick(self, seq):
        return self.r.choice(seq)

    def emit(self, line):
        self.lines.append(line)

    def room(self, need=1):
        return len(self.lines) + need < self.max_lines

    def new_label(self):
        self.labels += 1
        return "l%d:" % self.labels

    # -- expressions
    def small_int(self, ctx):
        if ctx.loop_vars and self.chance(0.5):
            return self.pick(ctx.loop_vars)
        return str(self.r.randint(0, 4))

    def key(self, ctx):
        """An array index: numbers of every shape, strings, and keys that
        hold '=' or a space."""
        lv = self.pick(ctx.loop_vars) if ctx.loop_vars else None
        choices = ["int", "int", "frac", "neg", "big", "near", "str", "strvar", "concat", "expr"]
        c = self.pick(choices)
        if c == "int":
            return lv if lv else str(self.r.randint(0, 5))
        if c == "frac":
            return (lv + "/2") if lv else self.pick(["0.5", "1/4", "2.5"])
        if c == "neg":
            return ("0-" + lv) if lv else self.pick(["-1", "-2", "0-3"])
        if c == "big":
            return self.pick(["1e6", "1000001", "1000000", "1e6+" + (lv or "1"), "999999+" + (lv or "2"),
                              "999999.5", "123456.7", "1e5", "100000"])
        if c == "near":
            # numbers whose "%g" text is an integer's, or minus zero
            return self.pick(["2.0000001", "1+1e-9+1", "0*-1", (lv or "1") + "+0.0000001",
                              '"5"', '"05"', (lv or "2") + '+""'])
        if c == "str":
            return self.pick(KEY_STRINGS)
        if c == "strvar":
            return self.pick(["k", "kk"] + STR_VARS)
        if c == "concat":
            return (lv or "1") + '+"x"'
        return self.expr(ctx, 1)

    def atom(self, ctx):
        c = self.r.random()
        if c < 0.18:
            return self.pick(NUMBER_LITERALS)
        if c < 0.30:
            return self.pick(STRING_LITERALS)
        if c < 0.50:
            return self.pick(NUM_VARS + STR_VARS)
        if c < 0.62 and (ctx.loop_vars or ctx.params):
            return self.pick(ctx.loop_vars + ctx.params)
        if c < 0.74:
            return "%s[%s]" % (self.pick(ARRAYS), self.key(ctx))
        if c < 0.80:
            return self.pick(RESULT_VARS)
        if c < 0.84:
            return self.pick(DYNAMIC_SAFE)
        if c < 0.88 and self.lates:
            return "late%d" % self.r.randint(1, self.lates)
        if c < 0.91:
            return self.pick(["system.err.msg", "system.err.line", "@this", "nosuch", "k", "kk",
                              "system.version", "-x", "(0/0)", "(1/0)", "(0*-1)", "(-1/0)",
                              "a[b[1]]", "a[]", "a[ ]", "x[1][2]"])
        return self.pick(NUM_VARS)

    def expr(self, ctx, depth=2):
        if self.motifs and self.chance(0.15):
            # the same text on several lines, read in different states
            return self.pick(self.motifs)
        if depth <= 0 or self.chance(0.35):
            return self.atom(ctx)
        c = self.r.random()
        if c < 0.15:
            return "(" + self.expr(ctx, depth - 1) + ")"
        op = self.pick(OPERATORS + ["+", "+", "-", "*"])
        return self.expr(ctx, depth - 1) + op + self.expr(ctx, depth - 1)

    def str_expr(self, ctx):
        c = self.r.random()
        if c < 0.3:
            return self.pick(STRING_LITERALS)
        if c < 0.5:
            return self.pick(STR_VARS)
        if c < 0.8:
            return self.pick(STRING_LITERALS + STR_VARS) + "+" + self.atom(ctx)
        return self.expr(ctx, 2)

    def cond(self, ctx):
        lv = ctx.loop_vars + ctx.params
        c = self.r.random()
        if lv and c < 0.5:
            v = self.pick(lv)
            return self.pick(["%s==%d" % (v, self.r.randint(1, 3)),
                              "%s%%2" % v,
                              "%s>%d" % (v, self.r.randint(1, 3)),
                              "%s<%d" % (v, self.r.randint(1, 4)),
                              "%s<>%d" % (v, self.r.randint(1, 3)),
                              "(%s%%3==0)||(%s==1)" % (v, v)])
        if c < 0.7:
            return self.pick(NUM_VARS + STR_VARS) + self.pick(["==", ">", "<", "<>"]) + self.atom(ctx)
        return self.expr(ctx, 2)

    def target(self, ctx):
        c = self.r.random()
        if c < 0.35:
            return self.pick(NUM_VARS)
        if c < 0.55:
            return self.pick(STR_VARS)
        if c < 0.8:
            return "%s[%s]" % (self.pick(ARRAYS), self.key(ctx))
        if c < 0.88:
            return self.pick(ODD_NAMES)
        if c < 0.93:
            # the result variables of the built-ins, written as variables
            return self.pick(["left", "mid", "len", "print", "match", "for", "#", "instr"])
        return self.pick(["k", "kk", "this"] + (ctx.params if ctx.params else []))

    # -- simple statements (one line each; also the parts of one-line ifs)
    def simple_statement(self, ctx):
        c = self.r.random()
        if c < 0.30:
            t = self.target(ctx)
            sp = " " if self.chance(0.1) else ""
            return "%s%s=%s%s" % (t, sp, sp, self.expr(ctx))
        if c < 0.45:
            v = self.pick(STR_VARS + NUM_VARS + ["%s[%s]" % (self.pick(ARRAYS), self.key(ctx))])
            return "%s=%s+%s" % (v, v, self.pick([self.atom(ctx), self.pick(STRING_LITERALS)]))
        if c < 0.62:
            e = self.expr(ctx)
            if self.chance(0.15):
                e = e.replace("+", " + ", 1)
            return "print " + e
        if c < 0.67:
            return "output " + self.expr(ctx, 1)
        if c < 0.75:
            v = self.pick(STR_VARS + NUM_VARS)
            return self.pick(['%s="%s"' % (v, self.pick(["p", "q r", "5", ""])),
                              "%s=%s" % (v, self.small_int(ctx)),
                              "%s=%s+\"\"" % (v, self.small_int(ctx))])
        if c < 0.82 and self.subs:
            return self.call_statement(ctx)
        if c < 0.87:
            return "system.err.output=" + self.pick(["0", "1", "2", '"1"', "1", "1"])
        if c < 0.875:
            # output written before a child's, without and with a flush
            return self.pick(['location 1,%s' % self.small_int(ctx), "clr", 'shell "echo sh"'])
        if c < 0.92:
            return self.builtin_statement(ctx)
        if c < 0.96:
            self.lates += 1
            return "late%d=%s" % (self.lates, self.expr(ctx, 1))
        return self.pick(['print "' + self.pick(["mark", "at", "ok"]) + '"+' + self.small_int(ctx),
                          "print system.err.msg", "print system.err.line"])

    def call_statement(self, ctx):
        allowed = self.subs
        if ctx.sub_index is not None:
            allowed = self.subs[:ctx.sub_index]
        if not allowed:
            return "print " + self.atom(ctx)
        name, params = self.pick(allowed)
        n = self.r.randint(0, len(params) + 2)
        args = ",".join(self.expr(ctx, 1) for _ in range(n))
        if self.chance(0.1) and args:
            args = args.replace(",", ", ", 1)
        return (name + " " + args) if args else name

    def builtin_statement(self, ctx):
        """A built-in function statement (result_of gives what to print
        after it)."""
        k = self.pick(["mid", "left", "right", "len", "instr", "val", "str", "trim", "lcase",
                       "ucase", "match", "replace", "hex", "int", "abs", "format", "csv", "vsc",
                       "own_result", "ltrim", "rtrim", "math", "radix", "chop", "file", "jis"])
        se = self.str_expr(ctx)
        if k == "mid":
            return "mid %s,%s,%s" % (se, self.small_int(ctx), self.small_int(ctx))
        if k in ("left", "right"):
            return "%s %s,%s" % (k, se, self.small_int(ctx))
        if k == "len":
            e = self.expr(ctx, 1)
            if self.chance(0.3):
                e = e.replace("+", " + ")
            return "len " + e
        if k == "instr":
            return "instr %s,%s" % (se, self.pick(STRING_LITERALS + STR_VARS))
        if k in ("val", "str", "trim", "ltrim", "rtrim", "lcase", "ucase"):
            v = self.pick(STR_VARS + NUM_VARS + ["%s[%s]" % (self.pick(ARRAYS), self.key(ctx))])
            if self.chance(0.1):
                # an expression text: the variable that holds its postfix form
                v = self.pick(ODD_NAMES + self.motifs)
            return "%s %s" % (k, v)
        if k == "match":
            return "match %s,%s" % (self.pick(MATCH_PATTERNS), se)
        if k == "replace":
            v = self.pick(STR_VARS)
            return "replace %s,%s,%s" % (v, self.pick(['"a"', '"b"', '" "', '""', '"1"']),
                                         self.pick(['"xy"', '""', '"a"', '"="']))
        if k in ("hex", "int", "abs"):
            e = self.expr(ctx, 1)
            if k == "hex" and self.chance(0.3):
                e = e.replace("+", " + ")
            return "%s %s" % (k, e)
        if k == "format":
            return "format %s,%s" % (self.pick(FORMAT_MASKS),
                                     self.pick(['"1234"', '"12"', '"1234567"', self.small_int(ctx), se]))
        if k == "csv":
            return "csv " + self.pick(STR_VARS + ["cv"])
        if k == "math":
            f = self.pick(["sqrt", "exp", "log10", "log", "sin", "cos", "tan", "asin", "acos", "atan"])
            return "%s %s" % (f, self.expr(ctx, 1))
        if k == "radix":
            f = self.pick(["oct", "bin", "xeh", "tco", "nib"])
            return "%s %s" % (f, self.pick([self.expr(ctx, 1), '"ff"', '"777"', '"1010"', "255"]))
        if k == "chop":
            return "chop %s,%s" % (self.pick(STR_VARS + ["cv"]), self.pick(["wd", "nosuch", "cv"]))
        if k == "file":
            return self.pick(["fwrite %s,%s,%s" % (self.pick(ARRAYS), '"f.txt"', self.small_int(ctx)),
                              "fread %s,%s" % (self.pick(ARRAYS + ["rd"]), self.pick(['"f.txt"', '"none.txt"']))])
        if k == "jis":
            # (on an expression text, the postfix form itself is converted
            # and lands in jis or asc, where it reads as a postfix form)
            return "%s %s" % (self.pick(["jis", "asc"]), self.pick(STR_VARS + ODD_NAMES + self.motifs))
        if k == "vsc":
            return "vsc %s,%s,%s" % (self.pick(STR_VARS + ["cv"]), self.pick(['"\\""', '""', '"\'"']),
                                     self.pick(["0", "2", self.small_int(ctx)]))
        # the handler's own result variable as an argument
        return self.pick(["left left,1", "mid mid,1,1", "right right,2", "len len",
                          "instr instr,\"1\"", "match \"?\",match", "format format,\"12\"",
                          "abs abs-1", "int int+0.5", "hex hex", "left left,left",
                          "mid mid,mid,2", "replace replace,\"1\",\"x\""])

    def result_of(self, statement):
        k = statement.split(" ", 1)[0]
        if k == "chop":
            arg = statement.split(" ", 1)[1].split(",")[0]
            return "%s[1]+\"|\"+%s[2]+\"|\"+%s[3]" % (arg, arg, arg)
        if k in ("fread", "fwrite"):
            arg = statement.split(" ", 1)[1].split(",")[0]
            return "%s+\"|\"+%s[1]+\"|\"+%s[2]" % (k, arg, arg)
        if k in ("jis", "asc"):
            return statement.split(" ", 1)[1]
        if k in ("val", "str", "trim", "ltrim", "rtrim", "lcase", "ucase", "replace"):
            arg = statement.split(" ", 1)[1].split(",")[0]
            return self.pick([k, arg])
        if k == "csv":
            arg = statement.split(" ", 1)[1]
            return "%s[%d]+\"|\"+%s[%d]" % (arg, self.r.randint(1, 2), arg, self.r.randint(2, 4))
        if k == "vsc":
            return statement.split(" ", 1)[1].split(",")[0]
        return k

    # -- statements that may span several lines
    def statement(self, ctx):
        if not self.room(3):
            return
        c = self.r.random()
        compound = ctx.depth < 3 and self.room(8)
        if compound and c < 0.12:
            return self.for_loop(ctx)
        if compound and c < 0.18:
            return self.goto_loop(ctx)
        if compound and c < 0.26:
            return self.block_if(ctx)
        if c < 0.36:
            # one-line if, both ways over the passes
            then = self.simple_statement(ctx)
            if self.chance(0.6):
                other = self.simple_statement(ctx)
                self.emit("if %s then %s else %s" % (self.cond(ctx), then, other))
            elif self.chance(0.1):
                self.emit("if %s then else %s" % (self.cond(ctx), then))
            else:
                self.emit("if %s then %s" % (self.cond(ctx), then))
            return
        if c < 0.46:
            b = self.builtin_statement(ctx)
            self.emit(b)
            self.emit("print " + self.result_of(b))
            return
        if c < 0.52 and self.subs:
            call = self.call_statement(ctx)
            self.emit(call)
            self.emit("print " + call.split(" ")[0] + self.pick(["", '+"|"+#', '+"|"+this']))
            return
        if c < 0.57:
            return self.kind_switch(ctx)
        if c < 0.61:
            return self.late_variable(ctx)
        if c < 0.66:
            return self.eval_line(ctx)
        if c < 0.71:
            return self.repeated_error(ctx)
        if c < 0.75:
            if compound and self.room(16) and self.chance(0.3):
                return self.sieve(ctx)
            return self.array_work(ctx)
        if c < 0.78:
            return self.odd_names(ctx)
        if c < 0.80 and ctx.sub_index is None and ctx.depth <= 1 and len(ctx.loop_vars) <= 1:
            # (run a few times only: the values they leave fill the value
            # stack, and a full stack can keep a loop's test true)
            return self.malformed(ctx)
        if c < 0.81 and ctx.sub_index is None and ctx.depth <= 1:
            return self.growth(ctx)
        if c < 0.82 and ctx.sub_index is None:
            return self.free_for(ctx)
        if c < 0.835 and ctx.sub_index is None and self.room(12):
            return self.indexed_heads(ctx)
        if c < 0.84 and ctx.sub_index is None and self.room(8):
            return self.many_arguments(ctx)
        if c < 0.85 and ctx.sub_index is None and self.room(8):
            return self.nested_head(ctx)
        if c < 0.86 and ctx.depth < 2 and self.room(10):
            return self.overlapped_loops(ctx)
        if c < 0.865 and ctx.sub_index is None and not ctx.in_block:
            # an else or endif that belongs to no block: else goes on after
            # the next endif (its own, right after it), endif does nothing
            if self.chance(0.5):
                self.emit("else")
            self.emit("endif")
            return
        done = self.done.setdefault(ctx.sub_index, [])
        if c < 0.90 and done:
            # a line again, elsewhere: the same text in another state
            self.emit(self.pick(done))
            return
        line = self.simple_statement(ctx)
        done.append(line)
        self.emit(line)

    def overlapped_loops(self, ctx):
        """Two loops whose next lines cross: each next pairs with the for of
        its own variable."""
        if ctx.sub_index is None:
            pool = [v for v in ["i", "j", "m"] if v not in ctx.loop_vars]
        else:
            pool = [v for v in ["q%d%d" % (ctx.sub_index, d) for d in range(4)] if v not in ctx.loop_vars]
        if len(pool) < 2:
            self.emit(self.simple_statement(ctx))
            return
        a, b = pool[:2]
        self.emit("for %s=1 to %d" % (a, self.r.randint(1, 3)))
        self.body(ctx.inner(a), 1, 2)
        self.emit("for %s=1 to %d" % (b, self.r.randint(1, 3)))
        both = ctx.inner(a).inner(b)
        self.body(both, 1, 2)
        self.emit("next " + a)
        # (no new loop over a here: the next of a above would pair with it)
        self.body(both, 1, 2)
        self.emit("next " + b)
        self.emit('print %s+"/"+%s' % (a, b))

    def nested_head(self, ctx):
        """A head inside a body, and a goto into a body without a call (its
        _@ then ends the innermost active call, or the run)."""
        if "nest" not in self.defined:
            self.defined.add("nest")
            self.emit("@outer o")
            self.emit("@inner p")
            self.emit('this="in:"+p')
            self.emit("_@")
            self.emit("inner o*2")
            self.emit('this=inner+"/out"')
            self.emit("_@")
        self.emit("outer %s" % self.small_int(ctx))
        self.emit("print outer+\"|\"+@")
        if self.chance(0.05) and ctx.depth == 0:
            self.emit("goto @outer")

    def body(self, ctx, low=1, high=4):
        for _ in range(self.r.randint(low, high)):
            self.statement(ctx)

    def for_loop(self, ctx):
        self.loops += 1
        used = set(ctx.loop_vars)
        if ctx.sub_index is not None:
            pool = ["q%d%d" % (ctx.sub_index, d) for d in range(4)]
        else:
            pool = ["i", "j", "m"]
        pool = [v for v in pool if v not in used]
        if not pool:
            self.emit(self.simple_statement(ctx))
            return
        v = pool[0] if self.chance(0.6) else self.pick(pool)
        if self.chance(0.1):
            # an array element as the loop variable
            owner = "m" if ctx.sub_index is None else "q%d" % ctx.sub_index
            v = self.pick(["lv%s[%d]" % (owner, ctx.depth), 'lv%s["d%d"]' % (owner, ctx.depth),
                           "lv%s[%d+0.5]" % (owner, ctx.depth)])
            if v in used:
                v = pool[0]
        inner = ctx.inner(v)
        shape = self.r.random()
        eq = " = " if self.chance(0.1) else "="
        changing = None
        if shape < 0.5:
            start, lim, step = self.pick(["1", "0", "2"]), str(self.r.randint(1, 4)), ""
        elif shape < 0.65:
            start, lim, step = "1", str(self.r.randint(3, 6)), " step " + self.pick(["2", "1.5", "0.5", "3"])
        elif shape < 0.75:
            start, lim, step = str(self.r.randint(3, 5)), str(self.r.randint(0, 1)), " step -1"
        elif shape < 0.85 or ctx.sub_index is not None:
            # (inside a subroutine limits stay fixed: a recursive call runs
            # the same loop and leaves its variable above the limit)
            start, lim, step = "1", str(self.r.randint(2, 3)) + "+0", ""
        else:
            # a limit changed in the body, bounded by construction
            changing = "lim%d" % self.loops
            self.emit("%s=%d" % (changing, self.r.randint(1, 3)))
            start, lim, step = "1", changing, ""
        self.emit("for %s%s%s to %s%s" % (v, eq, start, lim, step))
        skip = None
        if self.chance(0.15):
            skip = self.new_label()
            self.emit("if %s then goto %s" % (self.cond(inner), skip))
        elif "-" not in step and self.chance(0.1):
            # an extra next: the loop advances twice on some passes
            self.emit("if %s then next %s else %s" % (self.cond(inner), v, self.simple_statement(inner)))
        self.body(inner, 1, 4)
        if changing is not None:
            self.emit("if %s==%d then %s=%d" % (v, self.r.randint(1, 2), changing, self.r.randint(1, 5)))
        if skip is not None:
            self.emit(skip)
        self.emit("next " + v)
        if self.chance(0.3):
            self.emit("print %s+\"/\"+for" % v)

    def goto_loop(self, ctx):
        n = self.labels + 1
        label = self.new_label()
        counter = "c%d" % n
        limit = self.r.randint(2, 4)
        self.emit("%s=0" % counter)
        self.emit(label)
        self.emit("%s=%s+1" % (counter, counter))
        inner = ctx.inner()
        inner.loop_vars.append(counter)
        self.body(inner, 1, 3)
        c = self.r.random()
        if c < 0.2:
            # the label becomes a string: the goto fails from then on
            self.emit('if %s==%d then %s="x"' % (counter, self.r.randint(1, limit), label))
            self.emit("if %s<%d then goto %s" % (counter, limit, label))
            if self.chance(0.5):
                # set back to its own line: the goto works again next time
                self.emit("%s=%d" % (label, self.lines.index(label) + 1))
        elif c < 0.3:
            # the label is moved past the loop's end
            out = self.new_label()
            self.emit("if %s==%d then %s=%s" % (counter, self.r.randint(1, limit), label, out))
            self.emit("if %s<%d then goto %s" % (counter, limit, label))
            self.emit(out)
        elif c < 0.5:
            self.emit("if %s>=%d then goto %s" % (counter, limit, self.new_label()))
            self.emit("goto " + label)
            self.emit("l%d:" % self.labels)
        else:
            self.emit("if %s<%d then goto %s" % (counter, limit, label))

    def block_if(self, ctx):
        self.emit("if %s then" % self.cond(ctx))
        self.body(ctx.inner(block=True), 1, 3)
        if self.chance(0.6):
            self.emit("else")
            self.body(ctx.inner(block=True), 1, 3)
        self.emit("endif")

    def kind_switch(self, ctx):
        v = self.pick(NUM_VARS + STR_VARS)
        lv = ctx.loop_vars + ctx.params
        if lv:
            i = self.pick(lv)
            self.emit('if %s%%2 then %s=%s else %s="%s"' % (i, v, i, v, self.pick(["s", "7", "a b", ""])))
        else:
            self.emit('%s="%s"' % (v, self.pick(["z", "9"])))
        self.emit("print " + self.pick(["%s+1" % v, "%s*2" % v, "%s+\"!\"" % v, v, "%s==%s" % (v, v),
                                        "1+%s" % v]))

    def late_variable(self, ctx):
        self.lates += 1
        name = "late%d" % self.lates
        self.emit("print %s+%s" % (name, self.pick(["1", '"-"', "x"])))
        lv = ctx.loop_vars + ctx.params
        if lv:
            self.emit("if %s>=%d then %s=%s" % (self.pick(lv), self.r.randint(1, 2), name, self.expr(ctx, 1)))
        else:
            self.emit("%s=%s" % (name, self.expr(ctx, 1)))

    def eval_line(self, ctx):
        # a number that changes between passes (a parameter may hold any
        # string: as a number it is 0)
        lv = ctx.loop_vars + ["%s*1" % p for p in ctx.params]
        i = self.pick(lv) if lv else "1"
        c = self.r.random()
        # (the values pasted into a statement text hold no '=': a text such
        # as "print a=b" leaves a value on the value stack on every pass)
        if c < 0.3:
            self.emit('eval "print "+%s' % self.pick([i, i + "*2", "x*1", '"\\"s\\""']))
        elif c < 0.55:
            self.emit('eval "e"+%s+"="+%s' % (i, self.pick([i + "*3", "x+0", '"\\"v\\""', "-" + i])))
            self.emit("print e1+e2")
        elif c < 0.8:
            self.emit('ev[1]="print \\"one\\""')
            self.emit('ev[2]="y=y+1"')
            self.emit('ev[3]="if y>2 then print \\"big\\" else print y"')
            self.emit("eval ev[%s%%3+1]" % i)
        elif c < 0.9:
            self.emit('eval "if "+%s+" then print 1 else print 0"' % i)
        else:
            # statements of several kinds from one eval line
            allowed = self.subs if ctx.sub_index is None else self.subs[:ctx.sub_index]
            call = (self.pick(allowed)[0] + " ") if allowed else "print "
            self.emit('ev[1]="%s"+%s' % (call, i))
            self.emit('ev[2]="mid \\"abcdef\\","+%s+",2"' % i)
            self.emit('ev[3]="a["+%s+"]=a["+%s+"]+1"' % (i, i))
            self.emit('ev[4]="nosuch "+%s' % i)
            self.emit("eval ev[%s%%4+1]" % i)
            self.emit('print mid+"|"+a[%s]' % i)

    def repeated_error(self, ctx):
        c = self.r.random()
        allowed = self.subs if ctx.sub_index is None else self.subs[:ctx.sub_index]
        if c < 0.1 and len(allowed) >= 2:
            # the head variable points at another subroutine for a while
            # (to one defined before it: the body run cannot call back)
            i, j = sorted(self.r.sample(range(len(allowed)), 2))
            (other, _), (one, _) = allowed[i], allowed[j]
            self.emit("sv=@" + one)
            self.emit("@%s=@%s" % (one, other))
            self.emit("%s %s,%s" % (one, self.expr(ctx, 1), self.expr(ctx, 1)))
            self.emit("print %s+\"|\"+%s" % (one, other))
            self.emit("@%s=sv" % one)
            return
        if c < 0.35 and self.subs:
            if allowed:
                name, _ = self.pick(allowed)
                self.emit("sv=@" + name)
                self.emit("@%s=%s" % (name, self.pick(["0", "-3", '"h"', "0"])))
                self.emit("%s %s" % (name, self.expr(ctx, 1)))
                self.emit("print " + name)
                self.emit("@%s=sv" % name)
                return
        if c < 0.55:
            # (no "print 1=2" here: its two operands leave a value on the
            # value stack on every pass)
            self.emit(self.pick(["nosuch 1", "x==1", "print =1", "y=a[1", "print (1", "frob",
                                 "mid s", "left", "next zz", "goto nowhere:", 'print "a"+b[2'])
                      )
            return
        if c < 0.62:
            # a target that is no line, after a goto run the slow way
            far, near = self.new_label(), self.new_label()
            self.emit("%s=%s" % (far, self.pick(["100000", "-5", "1e9"])))
            self.emit("if %s then goto %s" % (self.cond(ctx), near))
            self.emit(near)
            self.emit("goto " + far)
            return
        if c < 0.7:
            label = self.new_label()
            self.emit("%s=\"x\"" % label)
            self.emit("if %s then goto %s" % (self.cond(ctx), label))
            self.emit(label)
            return
        if c < 0.85:
            self.emit("system.err.output=" + self.pick(["0", "1", "2", '"1"']))
            self.emit(self.pick(["undefined_call 1,2", "print =x", "if 1 then x=a[", "q q q"]))
            return
        self.emit("print system.err.msg+\"@\"+system.err.line")

    def array_work(self, ctx):
        arr = self.pick(ARRAYS)
        k = self.key(ctx)
        c = self.r.random()
        if c < 0.3:
            self.emit("%s[%s]=%s" % (arr, k, self.expr(ctx, 1)))
            self.emit("print %s[%s]" % (arr, self.pick([k, self.key(ctx)])))
        elif c < 0.5:
            self.emit("%s[%s]=%s[%s]+%s" % (arr, k, arr, k, self.atom(ctx)))
            self.emit("print %s[%s]" % (arr, k))
        elif c < 0.7:
            self.emit("y=%s[%s]" % (arr, k))
            self.emit("print y")
        elif c < 0.85:
            self.emit("k=%s" % self.pick(KEY_STRINGS + ['"a=b"', '"a b"']))
            self.emit("%s[k]=%s" % (arr, self.expr(ctx, 1)))
            self.emit("y=%s[k]" % arr)
            self.emit("print y")
        else:
            self.emit('print %s["1e+006"]+"|"+%s[1e6]+"|"+%s[1000001]' % (arr, arr, arr))

    def sieve(self, ctx):
        """Counted loops over an array by integer index, as a sieve runs
        them: stores and element tests on every pass, a step and a limit
        held in variables, elements made on a later pass, values of both
        kinds, and the step or the limit (bounded) changed in a body."""
        arr = self.pick(ARRAYS)
        pool = [v for v in ["i", "j", "m"] if v not in ctx.loop_vars]
        if ctx.sub_index is not None or len(pool) < 2:
            return self.array_work(ctx)
        v, w = pool[0], pool[1]
        n = self.r.randint(3, 9)
        self.emit("sn=%d" % n)
        self.emit("sv=%d" % self.r.randint(1, 2))
        self.emit("for %s=%s to sn" % (v, self.pick(["1", "2", "0"])))
        self.emit("%s[%s]=%s" % (arr, v, self.pick(["1", "1", v, '"1"', "x", v + "%2", "0.5"])))
        self.emit("next " + v)
        self.emit("c=0")
        self.emit("for %s=%s to sn step sv" % (v, self.pick(["1", "2"])))
        self.emit("if %s[%s]==1 then c=c+1" % (arr, v))
        self.emit("if %s[%s]%s then" % (arr, self.pick([v, v + "+1", v + "-1"]),
                                         self.pick(["==1", "<>0", ">0", "==\"1\""])))
        self.emit("for %s=%s*%s to sn+%d step %s" % (w, v, v, self.r.randint(0, 2), self.pick([v, "1", "sv"])))
        self.emit("%s[%s]=%s" % (arr, w, self.pick(["0", "c", '"z"', w + "*0"])))
        self.emit("next " + w)
        if self.chance(0.3):
            self.emit("sv=%s" % self.pick(["1", "2", "3"]))
        if self.chance(0.2):
            self.emit("sn=sn-1")
        self.emit("endif")
        self.emit("next " + v)
        self.emit('print c+"/"+%s[2]+"/"+%s[3]+"/"+%s+"/"+for' % (arr, arr, v))

    def odd_names(self, ctx):
        name = self.pick(ODD_NAMES)
        if self.chance(0.5):
            # the text evaluated first, then assigned as a name
            self.emit("print " + name)
        self.emit("%s=%s" % (name, self.expr(ctx, 1)))
        self.emit("print " + name)
        self.emit("print " + self.pick([name, name + "+0", "(" + name + ")"]))

    def malformed(self, ctx):
        """Expressions that leave values on the value stack or take more
        than they find."""
        e = self.pick(["(1)(2)", "-(3)", "&x", "()", "1+", "+", "5-", "x y", "(x)(s)",
                       "(1)(2)+3", "-(x)*2", "|y", ")", "a[1]a[2]"])
        self.emit("%s=%s" % (self.pick(NUM_VARS + STR_VARS), e))
        self.emit("print " + self.pick(NUM_VARS + STR_VARS + [e]))

    def growth(self, ctx):
        v = self.pick(STR_VARS)
        self.emit('%s="%s"' % (v, self.pick(["ab", "x", "12345678"])))
        self.emit("for gr=1 to %d" % self.r.randint(8, 14))
        self.emit(self.pick(["%s=%s+%s" % (v, v, v), "%s=%s+%s+\"..\"" % (v, v, v)]))
        self.emit("next gr")
        self.emit("len " + v)
        self.emit("print len")
        self.emit("right %s,5" % v)
        self.emit("print right")

    def free_for(self, ctx):
        """A for line whose initial part has no '=': nothing is stored."""
        self.emit("for fx to %d" % self.r.randint(1, 3))
        self.emit("print fx")
        self.emit("next fx")

    def indexed_heads(self, ctx):
        """Calls whose heads carry an index: the exact head, else the
        generic one."""
        if "hx" not in self.defined:
            self.defined.add("hx")
            self.emit("goto hx_end:")
            self.emit('@hx["2"] v')
            self.emit('this="two:"+v')
            self.emit("_@")
            self.emit("@hx[] v")
            self.emit('this="any:"+v+#')
            self.emit("_@")
            self.emit("hx_end:")
        self.emit("hx[%s] %s" % (self.pick(["2", "1+1", '"2"', "3"] + ctx.loop_vars), self.expr(ctx, 1)))
        self.emit("print hx")

    def many_arguments(self, ctx):
        if "many" not in self.defined:
            self.defined.add("many")
            self.emit("goto many_end:")
            params = ["p%d" % i for i in range(37)]
            self.emit("@many " + ",".join(params))
            self.emit("this=p0+p33+p34+p35+p36")
            self.emit("_@")
            self.emit("many_end:")
        args = [self.pick(["1", "x", "x+1", '"q"', "a[2]"]) for _ in range(self.r.randint(33, 38))]
        self.emit("many " + ",".join(args))
        self.emit("print many")

    # -- subroutines
    def subroutine(self, index):
        name = self.pick(["f", "g", "h", "p", "sub", "r"]) + str(index)
        params = []
        for j in range(self.r.randint(0, 3)):
            # now and then a global (or this, #) as a parameter: saved and
            # restored around the call
            p = self.pick(["x", "s", "this", "#", "left", "k", "t"]) if self.chance(0.15) else "a%d%d" % (index, j)
            params.append(p if p not in params else "a%d%d" % (index, j))
        # now and then the result variable, or a name twice, as a parameter:
        # both saved, bound and restored in order
        if params and self.chance(0.1):
            params.append(self.pick([name, params[0]]))
        head = "@" + name + ((" " + ",".join(params)) if params else "")
        self.emit(head)
        ctx = Context(sub=name, params=params, depth=1, sub_index=index)
        if self.chance(0.4):
            self.emit('print "in %s "+#' % name)
        if params and self.chance(0.5):
            p = params[0]
            rest = ",".join(self.expr(ctx, 1) for _ in params[1:])
            self.emit("if %s>0&&%s<5 then %s %s-1%s" % (p, p, name, p, ("," + rest) if rest else ""))
            self.emit("this=%s+%s" % (name, self.pick(params + ["1", '"."'])))
        self.body(ctx, 1, 3)
        if self.chance(0.3):
            self.emit("if %s then return" % self.cond(ctx))
        if self.chance(0.3) and params:
            counter = "gc%d" % index
            self.emit("%s=%s+1" % (counter, counter))
            self.emit("if %s<3 then goto @this" % counter)
        if self.chance(0.8):
            self.emit("this=" + self.expr(ctx, 1))
        self.emit("_@")
        self.subs.append((name, params))

    def program(self):
        loads = not self.nested and self.chance(0.08)
        if loads:
            # room for the lines that write the second program
            self.max_lines -= 30
        if self.chance(0.2):
            self.emit("system.err.output=" + self.pick(["0", "2", '"1"']))
        self.emit('k="a=b"')
        self.emit('kk="a b"')
        self.emit('cv="p,\\"q,r\\",7"')
        if self.chance(0.3):
            self.emit("wd[1]=2")
            self.emit("wd[2]=%s" % self.pick(["1", "0", '"3"', "-1"]))
        base = Context(loop_vars=["i"])
        for _ in range(self.r.randint(0, 4)):
            self.motifs.append(self.expr(base, 2))
        for i in range(self.r.randint(0, 3)):
            if self.room(20):
                self.subroutine(i)
        for v in self.r.sample(NUM_VARS + STR_VARS, 3):
            self.emit("%s=%s" % (v, self.pick(NUMBER_LITERALS[:8] + STRING_LITERALS[:6])))
        ctx = Context()
        wrap = self.r.random()
        if wrap < 0.35:
            # every line of the main part runs several times
            self.emit("for z=1 to %d" % self.r.randint(2, 4))
            ctx = ctx.inner("z")
            while self.room(7):
                self.statement(ctx)
            self.emit("next z")
        elif wrap < 0.55:
            self.emit("z=0")
            self.emit("top:")
            self.emit("z=z+1")
            ctx = ctx.inner("z")
            while self.room(7):
                self.statement(ctx)
            self.emit("if z<%d then goto top:" % self.r.randint(2, 4))
        else:
            while self.room(6):
                self.statement(ctx)
        if self.chance(0.3):
            self.emit("print x+\"|\"+y+\"|\"+s+\"|\"+a[1]+\"|\"+for+\"|\"+this")
        if self.chance(0.05):
            # a block if with no endif: reported on its first false pass,
            # then taken as the assignment of its condition
            self.emit("if %s then" % self.cond(ctx))
            self.emit('print "in the open block"')
        if loads:
            # load replaces the program, its variables and everything kept
            # for them, and runs the new one
            inner = Generator(self.r, max_lines=24, nested=True).program().split("\n")[:-1]
            for n, line in enumerate(inner, 1):
                quoted = line.replace("\\", "\\\\").replace('"', '\\"')
                self.emit('pl[%d]="%s"' % (n, quoted))
            self.emit('fwrite pl,"second.rill",%d' % len(inner))
            self.emit('load "second.rill"')
            return "\n".join(self.lines) + "\n"
        if self.chance(0.1):
            self.emit("system.io.inputblock=" + self.pick(["0", "1", '"1"']))
            self.emit("input " + self.pick(["s", "a[2]", "inp"]))
            self.emit("print " + self.pick(["s", "a[2]", "inp"]) + '+"<"')
        if self.chance(0.1):
            self.emit("system.err.exit=" + self.pick(["1", '"0"', "0"]))
            self.emit(self.pick(["nosuch 1", "print 1=2", "x=a[1"]))
            self.emit('print "after"')
        return "\n".join(self.lines) + "\n"


MULTI_OPERATORS = ["==", "<>", "<=", ">=", "&&", "||"]


def spaced(rng, text):
    """Blanks around the operators and commas of text outside quoted
    sections (a few of them doubled, which the loader folds)."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == '"':
            j = i + 1
            while j < len(text) and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
            continue
        op = text[i:i + 2] if text[i:i + 2] in MULTI_OPERATORS else c
        if op in MULTI_OPERATORS or c in "+*/%^<>,":
            if rng.random() < 0.5:
                op = rng.choice([" ", "  "]) + op + " "
        out.append(op)
        i += len(op.strip()) if op.strip() else 1
    return "".join(out)


def add_blanks(rng, lines):
    """Gives some lines blanks where the statement allows them: after the
    keyword of print, output and the built-ins, in the right side of an
    assignment, in a one-line if's condition."""
    keywords = ("print ", "output ", "mid ", "left ", "right ", "instr ", "match ", "format ",
                "abs ", "int ", "vsc ", "replace ", "len ", "hex ")
    result = []
    for line in lines:
        if rng.random() < 0.12:
            if line.startswith(keywords):
                kw, rest = line.split(" ", 1)
                line = kw + " " + spaced(rng, rest)
            elif line.startswith("if ") and " then " in line:
                cond, rest = line[3:].split(" then ", 1)
                line = "if " + spaced(rng, cond) + " then " + rest
            elif "=" in line and line[0].isalpha() and not line.startswith(("if ", "for ", "eval ")) \
                    and " " not in line.split("=", 1)[0]:
                name, value = line.split("=", 1)
                line = name + rng.choice(["=", " = ", " ="]) + spaced(rng, value)
        result.append(line)
    return result


def outside_quotes(text):
    """Positions of text that are not inside a quoted section."""
    inside = False
    i = 0
    while i < len(text):
        c = text[i]
        if inside and c == "\\":
            i += 2
            continue
        if c == '"':
            inside = not inside
        elif not inside:
            yield i
        i += 1


def layout(rng, lines):
    """How a person writes the lines: indentation, tabs, comments, blank
    lines and continued lines, all of which the loader takes away (only
    the source line numbers in error reports change)."""
    out = []
    for line in lines:
        if rng.random() < 0.03:
            out.append(rng.choice(["", "' a comment", "   ", "\t' indented comment"]))
        if rng.random() < 0.05:
            line = rng.choice(["  ", "\t", " \t "]) + line
        blanks = [i for i in outside_quotes(line) if line[i] == " "]
        if blanks and rng.random() < 0.04:
            i = rng.choice(blanks)
            line = line[:i] + "\t" + line[i + 1:]
        if blanks and rng.random() < 0.03:
            # continued on the next line: the backslash goes, the blank stays
            i = rng.choice(blanks)
            out.append(line[:i + 1] + "\\")
            line = line[i + 1:]
        if rng.random() < 0.04:
            line += rng.choice([" ' note", "' x", "\t'"])
        out.append(line)
    return out


def generate(seed):
    rng = random.Random(seed)
    gen = Generator(rng)
    text = gen.program()
    lines = layout(rng, add_blanks(rng, text.split("\n")[:-1]))
    return "\n".join(lines) + "\n"


# --- running ------------------------------------------------------------

# With sanitizer builds, a finding ends the process with status 86, which
# the interpreter never uses.
SANITIZER_STATUS = 86
RUN_ENV = dict(os.environ)
RUN_ENV.setdefault("UBSAN_OPTIONS", "halt_on_error=1")
RUN_ENV["UBSAN_OPTIONS"] += ":exitcode=%d" % SANITIZER_STATUS
RUN_ENV["ASAN_OPTIONS"] = RUN_ENV.get("ASAN_OPTIONS", "") + ":exitcode=%d" % SANITIZER_STATUS
MODE_ENV = {False: dict(RUN_ENV, RILL_REFERENCE="0"), True: dict(RUN_ENV, RILL_REFERENCE="1")}


def run(binary, program, reference):
    d = tempfile.mkdtemp(prefix="rill-diff-")
    try:
        path = os.path.join(d, "p.rill")
        with open(path, "w", encoding="latin-1") as f:
            f.write(program)
        try:
            p = subprocess.run([binary, "p.rill"], cwd=d, stdin=subprocess.DEVNULL,
                               env=MODE_ENV[reference],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=TIMEOUT)
            return p.returncode, p.stdout, False
        except subprocess.TimeoutExpired as e:
            return None, e.stdout or b"", True
    finally:
        shutil.rmtree(d, ignore_errors=True)


def show(data, limit=4000):
    text = data.decode("latin-1")
    if len(text) > limit:
        text = text[:limit] + "\n... (%d more bytes)" % (len(text) - limit)
    return text


def check(binary, seed):
    program = generate(seed)
    a = run(binary, program, False)
    b = run(binary, program, True)
    if a[2] or b[2]:
        return program, a, b, "timed out (a program that does not end is a fault of the generator)"
    if a != b:
        return program, a, b, "outputs differ"
    # The interpreter's own statuses are 0 and 1 (an error stopped the
    # run): anything else is a crash (or a sanitizer's report) in both
    # modes alike.
    if a[0] not in (0, 1):
        return program, a, b, "both modes end with status %s" % a[0]
    return None


def report(program, a, b, why, seed):
    fd, path = tempfile.mkstemp(prefix="rill-diff-%d-" % seed, suffix=".rill")
    with os.fdopen(fd, "w", encoding="latin-1") as f:
        f.write(program)
    print("=== program %d: %s (saved as %s)" % (seed, why, path))
    print(program, end="")
    for name, r in (("normal", a), ("reference", b)):
        status = "timeout" if r[2] else r[0]
        print("--- %s mode, exit status %s" % (name, status))
        text = show(r[1])
        print(text, end="" if text.endswith("\n") else "\n")
    sys.stdout.flush()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("rill")
    ap.add_argument("--count", type=int, default=500)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--keep-going", action="store_true")
    ap.add_argument("--print", dest="print_seed", type=int, default=None,
                    help="write program N (as a report numbers it) and exit")
    args = ap.parse_args()
    if args.print_seed is not None:
        sys.stdout.write(generate(args.print_seed))
        return 0
    args.rill = os.path.abspath(args.rill)
    if not os.access(args.rill, os.X_OK):
        print("not an executable: " + args.rill)
        return 2
    base = args.seed * 1000003
    passed = failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        seeds = [base + i for i in range(args.count)]
        futures = [pool.submit(check, args.rill, s) for s in seeds]
        for s, fut in zip(seeds, futures):
            result = fut.result()
            if result is None:
                passed += 1
                continue
            failed += 1
            report(*result, s)
            if not args.keep_going:
                for f in futures:
                    f.cancel()
                break
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
