/*
 * kesto._cells: the rows of kesto.write_xlsx turned into the typed cells of
 * the C interface (KestoCCell, capi/kesto_c.h) at C speed.
 *
 * pack(rows, columns, text_columns, cell_of, row_values) walks the rows
 * once and returns a Cells object: an array of KestoCCell that the module
 * hands to KestoCWriteWorkbookCells through ctypes (which releases the
 * interpreter's lock during the call), and a reference to every object
 * whose bytes a cell points into, so that each stays alive, and unmoved,
 * as long as the array.
 *
 * Each value of the kinds that make up nearly every table is classified
 * here by its exact type: None, str, float, int, bool, datetime.date and
 * datetime.datetime (without a time zone). Every other value, and each of
 * these that needs more than a look at its type (an int of more than 15
 * digits, a str that is no UTF-8, an aware datetime), goes to cell_of, the
 * module's own classification, which the module's ctypes path uses for
 * every value: both paths give the same cells by construction.
 *
 * The extension links nothing but the interpreter: it calls no function of
 * the C interface, whose header it includes for the cell's layout alone.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <datetime.h>

#include <math.h>
#include <string.h>

#include "capi/kesto_c.h"

/* The largest magnitude an int may have to be a number: 15 digits, all the
   format keeps. */
#define KESTO_MOST_EXACT 999999999999999LL

/* date(1899, 12, 30).toordinal(): the day the format counts from. */
#define KESTO_EPOCH_ORDINAL 693594L

typedef struct {
    PyObject_HEAD
    KestoCCell *cells;
    Py_ssize_t count;
    Py_ssize_t capacity;
    /* New references to what the cells' texts point into. */
    PyObject **owned;
    Py_ssize_t owned_count;
    Py_ssize_t owned_capacity;
} Cells;

static void Cells_dealloc(Cells *self) {
    Py_ssize_t i;
    for (i = 0; i < self->owned_count; ++i) Py_DECREF(self->owned[i]);
    PyMem_Free(self->owned);
    PyMem_Free(self->cells);
    Py_TYPE(self)->tp_free((PyObject *)self);
}

static PyObject *Cells_address(Cells *self, void *closure) {
    (void)closure;
    return PyLong_FromVoidPtr(self->cells);
}

static PyObject *Cells_count(Cells *self, void *closure) {
    (void)closure;
    return PyLong_FromSsize_t(self->count);
}

static PyGetSetDef Cells_getset[] = {
    {"address", (getter)Cells_address, NULL, "the address of the first KestoCCell (0 when there is none)", NULL},
    {"count", (getter)Cells_count, NULL, "the number of cells", NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

static PyTypeObject CellsType = {
    PyVarObject_HEAD_INIT(NULL, 0)
    .tp_name = "kesto._cells.Cells",
    .tp_basicsize = sizeof(Cells),
    .tp_dealloc = (destructor)Cells_dealloc,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = "A table's typed cells, row-major, and what their texts point into.",
    .tp_getset = Cells_getset,
};

/* Room for `more` cells past the count. */
static int Reserve(Cells *t, Py_ssize_t more) {
    Py_ssize_t want = t->count + more, capacity;
    KestoCCell *grown;
    if (want <= t->capacity) return 0;
    capacity = t->capacity ? t->capacity : 1024;
    while (capacity < want) {
        if (capacity > PY_SSIZE_T_MAX / 2 / (Py_ssize_t)sizeof(KestoCCell)) {
            PyErr_NoMemory();
            return -1;
        }
        capacity *= 2;
    }
    grown = PyMem_Realloc(t->cells, (size_t)capacity * sizeof(KestoCCell));
    if (!grown) {
        PyErr_NoMemory();
        return -1;
    }
    t->cells = grown;
    t->capacity = capacity;
    return 0;
}

/* Keeps a new reference to `o` (stolen) with the cells. */
static int Own(Cells *t, PyObject *o) {
    if (t->owned_count == t->owned_capacity) {
        Py_ssize_t capacity = t->owned_capacity ? t->owned_capacity * 2 : 1024;
        PyObject **grown;
        if (capacity > PY_SSIZE_T_MAX / (Py_ssize_t)sizeof(PyObject *)) {
            Py_DECREF(o);
            PyErr_NoMemory();
            return -1;
        }
        grown = PyMem_Realloc(t->owned, (size_t)capacity * sizeof(PyObject *));
        if (!grown) {
            Py_DECREF(o);
            PyErr_NoMemory();
            return -1;
        }
        t->owned = grown;
        t->owned_capacity = capacity;
    }
    t->owned[t->owned_count++] = o;
    return 0;
}

static long DaysBeforeYear(long year) {
    const long y = year - 1;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

/* date.toordinal() of a date. */
static long Ordinal(int year, int month, int day) {
    static const int before[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return DaysBeforeYear(year) + before[month] + (month > 2 && leap) + day;
}

/* The cell cell_of gives: (kind, decimals, number, bytes or None). */
static int FromPython(Cells *t, KestoCCell *cell, PyObject *cell_of, PyObject *value, Py_ssize_t row,
                      Py_ssize_t column, int text) {
    PyObject *made = PyObject_CallFunction(cell_of, "OnnO", value, row, column, text ? Py_True : Py_False);
    PyObject *bytes;
    if (!made) return -1;
    if (!PyTuple_CheckExact(made) || PyTuple_GET_SIZE(made) != 4) {
        Py_DECREF(made);
        PyErr_SetString(PyExc_TypeError, "cell_of must return a tuple (kind, decimals, number, bytes or None)");
        return -1;
    }
    cell->kind = (int)PyLong_AsLong(PyTuple_GET_ITEM(made, 0));
    cell->decimals = (int)PyLong_AsLong(PyTuple_GET_ITEM(made, 1));
    cell->number = PyFloat_AsDouble(PyTuple_GET_ITEM(made, 2));
    cell->text = NULL;
    cell->length = 0;
    bytes = PyTuple_GET_ITEM(made, 3);
    if (PyErr_Occurred()) {
        Py_DECREF(made);
        return -1;
    }
    if (bytes != Py_None) {
        if (!PyBytes_CheckExact(bytes)) {
            Py_DECREF(made);
            PyErr_SetString(PyExc_TypeError, "cell_of must give the text as bytes");
            return -1;
        }
        cell->text = PyBytes_AS_STRING(bytes);
        cell->length = (size_t)PyBytes_GET_SIZE(bytes);
    }
    /* The tuple holds the bytes. */
    return Own(t, made);
}

/* A str as a text cell, its UTF-8 the str's own (cached in it). An empty
   str is an empty cell; one that is no UTF-8 (a lone surrogate) goes to
   cell_of, which says where it stands. */
static int FromStr(Cells *t, KestoCCell *cell, PyObject *cell_of, PyObject *value, Py_ssize_t row,
                   Py_ssize_t column, int text) {
    Py_ssize_t length;
    const char *utf8;
    if (PyUnicode_GET_LENGTH(value) == 0) {
        cell->kind = KESTO_C_CELL_EMPTY;
        return 0;
    }
    utf8 = PyUnicode_AsUTF8AndSize(value, &length);
    if (!utf8) {
        PyErr_Clear();
        return FromPython(t, cell, cell_of, value, row, column, text);
    }
    cell->kind = KESTO_C_CELL_TEXT;
    cell->text = utf8;
    cell->length = (size_t)length;
    Py_INCREF(value);
    return Own(t, value);
}

static int Classify(Cells *t, KestoCCell *cell, PyObject *cell_of, PyObject *value, Py_ssize_t row,
                    Py_ssize_t column, int text) {
    PyTypeObject *type = Py_TYPE(value);
    cell->kind = KESTO_C_CELL_EMPTY;
    cell->decimals = 0;
    cell->number = 0.0;
    cell->text = NULL;
    cell->length = 0;
    if (value == Py_None) return 0;
    if (type == &PyUnicode_Type) return FromStr(t, cell, cell_of, value, row, column, text);
    if (type == &PyFloat_Type) {
        const double number = PyFloat_AS_DOUBLE(value);
        if (isnan(number)) return 0;
        if (text) return FromPython(t, cell, cell_of, value, row, column, text);
        cell->kind = KESTO_C_CELL_NUMBER;
        cell->decimals = -1;
        cell->number = number;
        return 0;
    }
    if (text) return FromPython(t, cell, cell_of, value, row, column, text);
    if (type == &PyLong_Type) {
        int overflow = 0;
        const long long n = PyLong_AsLongLongAndOverflow(value, &overflow);
        if (overflow || n > KESTO_MOST_EXACT || n < -KESTO_MOST_EXACT)
            return FromPython(t, cell, cell_of, value, row, column, text);
        cell->kind = KESTO_C_CELL_NUMBER;
        cell->number = (double)n;
        return 0;
    }
    if (value == Py_True || value == Py_False) {
        cell->kind = KESTO_C_CELL_BOOLEAN;
        cell->number = value == Py_True ? 1.0 : 0.0;
        return 0;
    }
    if (PyDateTime_CheckExact(value)) {
        long days, seconds;
        if (((PyDateTime_DateTime *)value)->hastzinfo)
            return FromPython(t, cell, cell_of, value, row, column, text);
        days = Ordinal(PyDateTime_GET_YEAR(value), PyDateTime_GET_MONTH(value), PyDateTime_GET_DAY(value)) -
               KESTO_EPOCH_ORDINAL;
        seconds = PyDateTime_DATE_GET_HOUR(value) * 3600L + PyDateTime_DATE_GET_MINUTE(value) * 60L +
                  PyDateTime_DATE_GET_SECOND(value);
        /* The same steps as the module's: days + (seconds + us / 1e6) / 86400. */
        cell->kind = KESTO_C_CELL_DATETIME;
        cell->number = (double)days +
                       ((double)seconds + (double)PyDateTime_DATE_GET_MICROSECOND(value) / 1e6) / 86400.0;
        return 0;
    }
    if (PyDate_CheckExact(value)) {
        cell->kind = KESTO_C_CELL_DATE;
        cell->number = (double)(Ordinal(PyDateTime_GET_YEAR(value), PyDateTime_GET_MONTH(value),
                                        PyDateTime_GET_DAY(value)) -
                                KESTO_EPOCH_ORDINAL);
        return 0;
    }
    return FromPython(t, cell, cell_of, value, row, column, text);
}

static PyObject *pack(PyObject *module, PyObject *args) {
    PyObject *rows, *cell_of, *row_values, *iterator, *row;
    Py_ssize_t columns, number = 0;
    Py_buffer text_columns;
    Cells *t;
    (void)module;
    if (!PyArg_ParseTuple(args, "Ony*OO:pack", &rows, &columns, &text_columns, &cell_of, &row_values)) return NULL;
    if (columns < 0 || text_columns.len != columns) {
        PyBuffer_Release(&text_columns);
        PyErr_SetString(PyExc_ValueError, "text_columns must hold one byte per column");
        return NULL;
    }
    t = PyObject_New(Cells, &CellsType);
    if (!t) {
        PyBuffer_Release(&text_columns);
        return NULL;
    }
    t->cells = NULL;
    t->count = t->capacity = 0;
    t->owned = NULL;
    t->owned_count = t->owned_capacity = 0;
    iterator = PyObject_GetIter(rows);
    if (!iterator) goto fail;
    {
        /* Room for every cell at once when the rows say how many they are. */
        const Py_ssize_t hint = PyObject_LengthHint(rows, 0);
        if (hint < 0) goto fail_iterating;
        if (columns > 0 && hint > 0 && hint <= PY_SSIZE_T_MAX / columns && Reserve(t, hint * columns) < 0)
            goto fail_iterating;
    }
    while ((row = PyIter_Next(iterator)) != NULL) {
        PyObject *sequence;
        PyObject **items;
        Py_ssize_t length, c;
        /* A list or a tuple as it is; any other row as row_values makes it
           (a list, or the refusal of a mapping among sequences). */
        if (PyList_CheckExact(row) || PyTuple_CheckExact(row)) {
            sequence = row;
        } else {
            sequence = PyObject_CallFunction(row_values, "On", row, number);
            Py_DECREF(row);
            if (!sequence) goto fail_iterating;
            if (!PyList_CheckExact(sequence)) {
                Py_DECREF(sequence);
                PyErr_SetString(PyExc_TypeError, "row_values must return a list");
                goto fail_iterating;
            }
        }
        length = PySequence_Fast_GET_SIZE(sequence);
        if (length != columns) {
            PyErr_Format(PyExc_ValueError, "row %zd has %zd values for %zd fields", number, length, columns);
            Py_DECREF(sequence);
            goto fail_iterating;
        }
        if (Reserve(t, columns) < 0) {
            Py_DECREF(sequence);
            goto fail_iterating;
        }
        items = PySequence_Fast_ITEMS(sequence);
        for (c = 0; c < columns; ++c) {
            KestoCCell *cell = &t->cells[t->count];
            if (Classify(t, cell, cell_of, items[c], number, c, ((const char *)text_columns.buf)[c] != 0) < 0) {
                Py_DECREF(sequence);
                goto fail_iterating;
            }
            ++t->count;
        }
        /* The row may be dropped: every text the cells point into is held. */
        Py_DECREF(sequence);
        ++number;
    }
    if (PyErr_Occurred()) goto fail_iterating;
    Py_DECREF(iterator);
    PyBuffer_Release(&text_columns);
    return (PyObject *)t;

fail_iterating:
    Py_DECREF(iterator);
fail:
    PyBuffer_Release(&text_columns);
    Py_DECREF(t);
    return NULL;
}

static PyMethodDef methods[] = {
    {"pack", pack, METH_VARARGS,
     "pack(rows, columns, text_columns, cell_of, row_values) -> Cells: the rows as typed cells"},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef module = {
    PyModuleDef_HEAD_INIT, "kesto._cells", "The rows of kesto.write_xlsx as the C interface's typed cells.", -1,
    methods, NULL, NULL, NULL, NULL,
};

PyMODINIT_FUNC PyInit__cells(void) {
    PyObject *m;
    PyDateTime_IMPORT;
    if (!PyDateTimeAPI) return NULL;
    if (PyType_Ready(&CellsType) < 0) return NULL;
    m = PyModule_Create(&module);
    if (!m) return NULL;
    /* A check against a module and an interface that no longer agree. */
    if (PyModule_AddIntConstant(m, "CELL_SIZE", (long)sizeof(KestoCCell)) < 0) {
        Py_DECREF(m);
        return NULL;
    }
    return m;
}
