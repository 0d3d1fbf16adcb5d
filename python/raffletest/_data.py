"""Python's values as the data file's text, and the settings of reading.

The data reach the compiled part as the text of a data file, so that every
value is checked by the data file's rules and refused with its messages:
each number is written as Python writes it, the shortest text that reads
back as the same double, so that the reader rounds it as it rounds the same
text in a file. This module writes that text from columns (sequences, NumPy
arrays, a mapping such as a pandas DataFrame), takes the columns of a
mapping by the names the caller gives them, splits a mapping into groups by
a column's values, and checks read_data's columns and null as --columns and
--null take them.
"""

from __future__ import annotations

import math
import numbers
import re
from collections.abc import Mapping
from typing import Any, Dict, Hashable, List, Sequence, Tuple

from . import _core

MAX_ROWS = _core.MAX_ROWS
FIELDS = ("x", "y", "a", "b")
# Longer names, or names with a control character, a message shows quoted
# and cut short, as the table reader shows them.
NAME_SHOWN_LIMIT = 40

Columns = Tuple[Sequence[Any], Sequence[Any], Sequence[Any], Sequence[Any]]


def column_names(columns: Any) -> List[str]:
    """read_data's columns as four names: a str is split at its commas, as
    --columns splits its value; a mapping names some of x, y, a and b, the
    others keeping their own names."""
    if isinstance(columns, Mapping):
        return [str_name(name) for name in mapped_labels(columns)]
    if isinstance(columns, str):
        return [name.strip(" \t") for name in columns.split(",")]
    if isinstance(columns, (bytes, numbers.Number)) or not hasattr(columns, "__iter__"):
        raise TypeError(f"columns must be four names, not {type(columns).__name__}")
    return [str_name(name) for name in columns]


def str_name(name: Any) -> str:
    if not isinstance(name, str):
        raise TypeError(f"a column name must be a str, not {type(name).__name__}")
    return name


def column_labels(columns: Any) -> List[Hashable]:
    """test's columns as the data's labels of x, y, a and b: a mapping from
    some of those four to the data's own labels (the others keep their own
    names), four labels in that order, or one str "X,Y,A,B"."""
    if isinstance(columns, Mapping):
        labels = mapped_labels(columns)
    elif isinstance(columns, str):
        labels = [name.strip(" \t") for name in columns.split(",")]
    elif isinstance(columns, (bytes, numbers.Number)) or not hasattr(columns, "__iter__"):
        raise TypeError(f"columns must map x, y, a and b to the data's names, not {type(columns).__name__}")
    else:
        labels = list(columns)
    if len(labels) != 4:
        raise ValueError(f"invalid columns: expected four column names, for x, y, a and b, found {len(labels)}")
    for index, label in enumerate(labels):
        if label in labels[:index]:
            raise ValueError(f"invalid columns: the column {label!r} is given twice")
    return labels


def mapped_labels(columns: Mapping) -> List[Hashable]:
    """The labels of x, y, a and b that a mapping from some of them gives."""
    unknown = [key for key in columns if key not in FIELDS]
    if unknown:
        raise ValueError(f"invalid columns: {unknown[0]!r} is none of x, y, a and b, which columns maps to "
                         "the data's own names")
    return [columns.get(field, field) for field in FIELDS]


def null_texts(null: Any) -> Tuple[str, str]:
    """read_data's null as the texts of r0 and t0."""
    if isinstance(null, str):
        parts = [part.strip(" \t") for part in null.split(",")]
    elif isinstance(null, (bytes, numbers.Number)) or not hasattr(null, "__iter__"):
        raise TypeError(f"null must be two numbers (r0, t0), not {type(null).__name__}")
    else:
        values = list(null)
        parts = [quantity_text(name, value) for name, value in zip(("r0", "t0"), values)]
        if len(values) != 2:
            parts = []
    if len(parts) != 2:
        raise ValueError(f"invalid null {null!r}: expected two numbers r0, t0")
    return parts[0], parts[1]


def name_shown(label: Hashable) -> str:
    """A column's label as a message shows it: as written, unless it is long
    or holds a control character."""
    name = str(label)
    encoded = name.encode("utf-8", "surrogateescape")
    if len(encoded) <= NAME_SHOWN_LIMIT and not any(byte < 0x20 or byte == 0x7F for byte in encoded):
        return name
    return _core.quoted_text(encoded)


def columns_of_mapping(data: Any, labels: Sequence[Hashable]) -> Columns:
    """The columns of x, y, a and b from a mapping (a dict, a pandas
    DataFrame) by the data's labels."""
    try:
        return tuple(data[label] for label in labels)
    except KeyError as missing:
        named = "" if list(labels) == list(FIELDS) else " named by columns"
        raise ValueError(f"the data have no column {missing}: the columns x, y, a and b{named} are needed") from None
    except (TypeError, IndexError):
        raise TypeError("give the four columns x, y, a and b, or one mapping that holds them") from None


def null_of_mapping(data: Any, name: str, given: Any) -> Any:
    """r0 or t0: the caller's, else the mapping's own (a number, or a column
    of a frame made from read_data's dict, one value in every row)."""
    if given is not None or name not in data:
        return given
    value = data[name]
    if isinstance(value, (numbers.Number, str)):
        return value
    values = set(values_of(value))
    if len(values) != 1:
        raise ValueError(f"the data's {name} column holds {len(values)} different values; it names one null")
    return values.pop()


def values_of(column: Any) -> List[Any]:
    if isinstance(column, (str, bytes)) or not hasattr(column, "__len__"):
        raise TypeError(f"a column must be a sequence of numbers, not {type(column).__name__}")
    return list(column.tolist() if hasattr(column, "tolist") else column)


def data_text(columns: Sequence[List[Any]], r0: Any, t0: Any, names: Sequence[str] = FIELDS) -> str:
    """The data file's text of the columns (lists of values) and the null.
    More rows than a data file may hold give the header alone, which the
    reader refuses. names are the columns as messages name them."""
    x, y, a, b = columns
    lengths = [len(x), len(y), len(a), len(b)]
    if len(set(lengths)) != 1:
        shown = ", ".join(names[:3]) + " and " + names[3]
        raise ValueError(f"{shown} differ in length: " + ", ".join(map(str, lengths)))
    header = f"{quantity_text('r0', r0)} {quantity_text('t0', t0)} {lengths[0]}\n"
    if lengths[0] > MAX_ROWS:
        return header
    rows = (f"{quantity_text(names[0], row[0])} {quantity_text(names[1], row[1])} "
            f"{count_text(names[2], row[2])} {count_text(names[3], row[3])}\n" for row in zip(x, y, a, b))
    return header + "".join(rows)


def number(name: str, value: Any) -> Any:
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} values must be numbers, not {type(value).__name__}")
    return value


def quantity_text(name: str, value: Any) -> str:
    value = number(name, value)
    return str(int(value)) if isinstance(value, numbers.Integral) else repr(float(value))


def count_text(name: str, value: Any) -> str:
    value = number(name, value)
    if isinstance(value, numbers.Integral):
        return str(int(value))
    value = float(value)
    # A whole float is the count it names; any other is refused by the reader.
    return str(int(value)) if math.isfinite(value) and value.is_integer() else repr(value)


def with_column_names(message: str, source: str, labels: Sequence[Hashable]) -> str:
    """The reader's refusal of a row's field (SOURCE, row N, field a: ...)
    naming the field's column by the data's own label instead."""
    found = re.match(re.escape(source) + r", row [0-9]+, field ([xyab]):", message)
    if found is None:
        return message
    label = labels[FIELDS.index(found.group(1))]
    return message[:found.start(1) - len("field ")] + "column " + name_shown(label) + message[found.end(1):]


def is_missing(value: Any) -> bool:
    """Whether a group's value is missing: None, a NaN (also pandas' NA and
    NaT, which equal nothing) or a blank text."""
    if value is None:
        return True
    if isinstance(value, str):
        return value.strip(" \t") == ""
    try:
        return bool(value != value)
    except TypeError:
        return True


def groups_of(values: Sequence[Any], by: Hashable) -> Dict[Any, List[int]]:
    """The rows of each value of the group column, by value in the order the
    values first appear; a missing value is refused, as the table reader
    refuses an empty one."""
    groups: Dict[Any, List[int]] = {}
    for row, value in enumerate(values):
        if is_missing(value):
            raise ValueError(f"data, row {row + 1}, column {name_shown(by)}: expected a value naming the row's "
                             f"group, found {value!r}")
        groups.setdefault(value, []).append(row)
    return groups


def whole_number(name: str, value: Any, lowest: int, highest: int) -> int:
    whole = isinstance(value, numbers.Integral) or (isinstance(value, float) and value.is_integer())
    if isinstance(value, bool) or not whole or not lowest <= value <= highest:
        raise ValueError(f"invalid {name} {value!r}: expected a whole number from {lowest} to {highest}")
    return int(value)

