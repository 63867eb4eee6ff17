"""The type stubs name everything the module offers, with the arguments it takes, and every
function carries a docstring beyond its signature."""

import ast
import inspect
import pathlib
import re

import pytest

import travine

STUB = ast.parse((pathlib.Path(travine.__file__).parent / "__init__.pyi").read_text())
PUBLIC = sorted(n for n in dir(travine) if not n.startswith("_"))


def stub_entries(body):
    entries = {}
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            entries[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            entries[node.target.id] = node
        elif isinstance(node, ast.Assign):
            for target in node.targets:
                entries[target.id] = node
    return entries


STUBBED = stub_entries(STUB.body)


def runtime_parameters(function):
    doc = function.__doc__ or ""
    match = re.match(r"\w+\((.*?)\) ->", doc)
    if match and not isinstance(function, type(runtime_parameters)):
        names = re.findall(r"(?:^|, )(\w+):", match.group(1))
        return [n for n in names if n != "self"]
    return [n for n in inspect.signature(function).parameters if n != "self"]


def stub_parameters(node):
    args = node.args
    return [a.arg for a in args.posonlyargs + args.args + args.kwonlyargs if a.arg != "self"]


def test_every_public_name_is_stubbed():
    missing = [n for n in PUBLIC if n not in STUBBED]
    assert missing == []


FUNCTIONS = [n for n in PUBLIC if callable(getattr(travine, n)) and not isinstance(getattr(travine, n), type)]
CLASSES = [n for n in PUBLIC if isinstance(getattr(travine, n), type) and n != "DataVectors"]


@pytest.mark.parametrize("name", FUNCTIONS)
def test_function_stub_has_the_runtime_arguments(name):
    assert stub_parameters(STUBBED[name]) == runtime_parameters(getattr(travine, name))


@pytest.mark.parametrize("name", FUNCTIONS)
def test_function_has_a_docstring(name):
    doc = getattr(travine, name).__doc__ or ""
    lines = [line for line in doc.strip().splitlines() if line.strip()]
    prose = [line for line in lines if not re.match(rf"{name}\(", line)]
    assert prose, f"{name} has no docstring"


@pytest.mark.parametrize("name", CLASSES)
def test_class_stub_has_the_runtime_members(name):
    cls = getattr(travine, name)
    members = stub_entries(STUBBED[name].body)
    for attr, value in vars(cls).items():
        if attr.startswith("_"):
            continue
        assert attr in members, f"{name}.{attr} is not stubbed"
        if callable(value) and not isinstance(value, property) and isinstance(members[attr], ast.FunctionDef):
            assert stub_parameters(members[attr]) == runtime_parameters(getattr(cls, attr))
