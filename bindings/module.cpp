// The `zoplint` extension module: argument conversion, the fixed call order
// intake -> configuration -> engine -> renderer, and errors as Python exceptions.
// Built against the limited C API so that one abi3 build serves every Python 3.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstring>
#include <filesystem>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "config/config.hpp"
#include "engine/engine.hpp"
#include "intake/intake.hpp"
#include "render/render.hpp"
#include "report/version.hpp"
#include "util/utf8.hpp"

namespace {

constexpr const char* kVersion = zop::kToolVersion;
constexpr const char* kEngine = zop::kEngineId;

// Python str -> UTF-8. A lone surrogate (which UTF-8 cannot carry) becomes one
// U+FFFD, so every code-point position stays where the caller had it.
bool to_utf8(PyObject* s, std::string& out) {
  PyObject* bytes = PyUnicode_AsEncodedString(s, "utf-8", "surrogatepass");
  if (!bytes) return false;
  char* data = nullptr;
  Py_ssize_t n = 0;
  if (PyBytes_AsStringAndSize(bytes, &data, &n) < 0) {
    Py_DECREF(bytes);
    return false;
  }
  out.clear();
  out.reserve(size_t(n));
  // A surrogate is encoded as ED A0..BF xx; everything between two of them
  // is copied in one piece.
  const char* at = data;
  const char* const stop = data + n;
  for (const char* ed; (ed = static_cast<const char*>(std::memchr(at, '\xED', size_t(stop - at))));) {
    if (stop - ed > 2 && static_cast<unsigned char>(ed[1]) >= 0xA0) {
      out.append(at, ed);
      out += "\xEF\xBF\xBD";
      at = ed + 3;
    } else {
      out.append(at, ed + 1);
      at = ed + 1;
    }
  }
  out.append(at, stop);
  Py_DECREF(bytes);
  return true;
}

PyObject* from_utf8(const std::string& s) {
  return PyUnicode_DecodeUTF8(s.data(), Py_ssize_t(s.size()), "replace");
}

bool type_error(const char* arg, const char* expected) {
  PyErr_Format(PyExc_TypeError, "render() argument '%s' must be %s", arg, expected);
  return false;
}

// New references to Python objects, dropped together. Only ever destroyed
// with the interpreter lock held.
class PyRefs {
 public:
  PyRefs() = default;
  PyRefs(const PyRefs&) = delete;
  PyRefs& operator=(const PyRefs&) = delete;
  ~PyRefs() {
    for (PyObject* o : refs_) Py_DECREF(o);
  }
  void keep(PyObject* o) { refs_.push_back(o); }
  const std::vector<PyObject*>& objects() const { return refs_; }

 private:
  std::vector<PyObject*> refs_;
};

// Each (path, contents) item as UTF-8; with `items`, the items themselves are
// kept too, so that their texts can be had again once the copies are gone.
bool convert_files(PyObject* files, std::vector<std::pair<std::string, std::string>>& out, PyRefs* items) {
  if (PyUnicode_Check(files) || PyBytes_Check(files) || !PySequence_Check(files))
    return type_error("files", "a sequence of (str, str) tuples");
  Py_ssize_t n = PySequence_Size(files);
  if (n < 0) {
    PyErr_Clear();
    return type_error("files", "a sequence of (str, str) tuples");
  }
  out.reserve(size_t(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_GetItem(files, i);
    if (!item) {
      PyErr_Clear();
      return type_error("files", "a sequence of (str, str) tuples");
    }
    bool ok = PyTuple_Check(item) && PyTuple_Size(item) == 2;
    PyObject* path = ok ? PyTuple_GetItem(item, 0) : nullptr;
    PyObject* contents = ok ? PyTuple_GetItem(item, 1) : nullptr;
    ok = ok && PyUnicode_Check(path) && PyUnicode_Check(contents);
    if (!ok) {
      Py_DECREF(item);
      PyErr_Format(PyExc_TypeError, "render() argument 'files': item %zd must be a (str, str) tuple", i);
      return false;
    }
    std::pair<std::string, std::string> pair;
    bool conv = to_utf8(path, pair.first) && to_utf8(contents, pair.second);
    if (items)
      items->keep(item);
    else
      Py_DECREF(item);
    if (!conv) return false;
    out.push_back(std::move(pair));
  }
  return true;
}

// The items kept by convert_files, converted again.
bool convert_kept_files(const PyRefs& items, std::vector<std::pair<std::string, std::string>>& out) {
  out.clear();
  out.reserve(items.objects().size());
  for (PyObject* item : items.objects()) {
    std::pair<std::string, std::string> pair;
    if (!to_utf8(PyTuple_GetItem(item, 0), pair.first) || !to_utf8(PyTuple_GetItem(item, 1), pair.second))
      return false;
    out.push_back(std::move(pair));
  }
  return true;
}

bool convert_opt_str(PyObject* obj, const char* name, std::optional<std::string>& out) {
  if (!obj || obj == Py_None) return true;
  if (!PyUnicode_Check(obj)) return type_error(name, "str or None");
  std::string s;
  if (!to_utf8(obj, s)) return false;
  out = std::move(s);
  return true;
}

// Writes through sys.stderr so that callers (and pytest's capsys) can capture it.
void write_stderr(const std::string& text) {
  PyObject* err = PySys_GetObject("stderr");  // borrowed
  if (!err || err == Py_None) return;
  PyObject* s = from_utf8(text);
  if (!s) {
    PyErr_Clear();
    return;
  }
  PyObject* r = PyObject_CallMethod(err, "write", "O", s);
  Py_DECREF(s);
  if (!r) PyErr_Clear();
  Py_XDECREF(r);
}

std::string working_directory() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string(".") : p.string();
}

// Hands memory freed inside the process back to the system, so that what a
// call has finished with (the parsed document, the report) does not stay
// resident under the text that follows it.
void release_free_memory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

// Lets other Python threads run while this one is in C++ code that touches
// no Python object. The interpreter lock comes back when the guard ends,
// also when an exception leaves the scope, so the handlers may set errors.
class GilReleased {
 public:
  GilReleased() : state_(PyEval_SaveThread()) {}
  ~GilReleased() { PyEval_RestoreThread(state_); }
  GilReleased(const GilReleased&) = delete;
  GilReleased& operator=(const GilReleased&) = delete;

  // Runs `f` holding the lock again.
  template <class F>
  void with_gil(F&& f) {
    PyEval_RestoreThread(state_);
    f();
    state_ = PyEval_SaveThread();
  }

 private:
  PyThreadState* state_;
};

// A Python call failed with the lock held and left its error set.
struct PythonError {};

PyObject* render(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* kwlist[] = {"files",   "journal",  "mode",        "output",  "ignore_rules",
                                 "min_confidence", "fail_on", "source_root", "verbose", nullptr};
  PyObject *files = nullptr, *journal = nullptr, *mode = nullptr, *output = nullptr, *ignore = nullptr,
           *min_conf = nullptr, *fail_on = nullptr, *source_root = nullptr, *verbose = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|OOOOOOOO:render", const_cast<char**>(kwlist), &files,
                                   &journal, &mode, &output, &ignore, &min_conf, &fail_on, &source_root, &verbose))
    return nullptr;

  std::vector<std::pair<std::string, std::string>> sources;
  PyRefs items;
  if (!convert_files(files, sources, &items)) return nullptr;

  zop::RawOverrides call;
  std::optional<std::string> ignore_text;
  if (!convert_opt_str(journal, "journal", call.journal) || !convert_opt_str(mode, "mode", call.mode) ||
      !convert_opt_str(output, "output", call.output) || !convert_opt_str(ignore, "ignore_rules", ignore_text) ||
      !convert_opt_str(min_conf, "min_confidence", call.min_confidence) ||
      !convert_opt_str(fail_on, "fail_on", call.fail_on) ||
      !convert_opt_str(source_root, "source_root", call.source_root))
    return nullptr;
  if (verbose && verbose != Py_None) {
    if (!PyBool_Check(verbose)) {
      type_error("verbose", "bool or None");
      return nullptr;
    }
    call.verbose = verbose == Py_True;
  }
  if (ignore_text) {
    std::vector<std::string> ids;
    std::string_view rest = *ignore_text;
    while (true) {
      size_t comma = rest.find(',');
      std::string_view piece = zop::utf8_trim(rest.substr(0, comma));
      if (!piece.empty()) ids.emplace_back(piece);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    call.ignore_rules = std::move(ids);
  }

  // The report text becomes one Python string piece by piece, each piece
  // appended (in place, as the string is not shared) and then dropped.
  PyObject* result = nullptr;
  bool failed = false;
  auto append = [&](const std::string& piece) {
    if (failed) return;
    PyObject* part = from_utf8(piece);
    if (!part) {
      failed = true;
    } else if (!result) {
      result = part;
    } else {
      PyUnicode_Append(&result, part);
      Py_DECREF(part);
      failed = result == nullptr;
    }
  };
  try {
    std::string text;
    {
      GilReleased unlocked;
      // The parse takes the copied texts over, so a text is not held twice
      // while the rules run; the few reports that read the texts again
      // (SARIF, to carry fixes to the files) copy them anew from the items.
      std::optional<zop::ParsedDocument> doc = zop::ParsedDocument::from_sources(std::move(sources));
      std::string warning;
      zop::ToolConfig config = zop::load(working_directory(), call, &warning);
      if (!warning.empty()) unlocked.with_gil([&] { write_stderr(warning); });
      zop::ComplianceReport report = zop::run(config, *doc);
      if (zop::prepare_reads_sources(config)) {
        bool converted = false;
        unlocked.with_gil([&] { converted = convert_kept_files(items, sources); });
        if (!converted) throw PythonError();
      }
      zop::prepare_report(report, config, *doc, sources);
      // The parsed document and the copied sources are several times the
      // input; the report text needs neither, so they go before it is written.
      doc.reset();
      std::vector<std::pair<std::string, std::string>>().swap(sources);
      release_free_memory();
      text = zop::render_prepared_report(report, config, [&](std::string& piece) {
        unlocked.with_gil([&] { append(piece); });
        piece.clear();
        // Growing the result may have moved it, leaving its old block free
        // but resident; hand such blocks back before the next piece.
        release_free_memory();
      });
    }
    release_free_memory();
    append(text);
    if (failed) {
      Py_XDECREF(result);
      return nullptr;
    }
    return result;
  } catch (const PythonError&) {
    // The Python error is set already.
  } catch (const zop::EngineError& e) {
    PyErr_SetString(PyExc_ValueError, e.what());
  } catch (const zop::NotImplementedYet& e) {
    PyErr_SetString(PyExc_NotImplementedError, e.what());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_Format(PyExc_RuntimeError, "zoplint internal error: %s", e.what());
  } catch (...) {
    // Nothing may unwind into the interpreter: a foreign exception would abort the process.
    PyErr_SetString(PyExc_RuntimeError, "zoplint internal error");
  }
  Py_XDECREF(result);
  return nullptr;
}

PyObject* opt_str(const std::optional<std::string>& s) {
  if (!s) Py_RETURN_NONE;
  return from_utf8(*s);
}

PyObject* version(PyObject*, PyObject*) {
  zop::RuleSetInfo info = zop::rule_set();
  PyObject* d = PyDict_New();
  if (!d) return nullptr;
  const std::pair<const char*, PyObject*> items[] = {
      {"tool", from_utf8(kVersion)},
      {"engine", from_utf8(kEngine)},
      {"rulesetVersion", opt_str(info.version)},
      {"guideSource", opt_str(info.guide_source())},
  };
  bool ok = true;
  for (const auto& [key, value] : items) {
    if (ok && (!value || PyDict_SetItemString(d, key, value) < 0)) ok = false;
    Py_XDECREF(value);
  }
  if (!ok) {
    Py_DECREF(d);
    return nullptr;
  }
  return d;
}

PyMethodDef kMethods[] = {
    {"render", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(render)), METH_VARARGS | METH_KEYWORDS,
     "render(files, journal=None, mode=None, output=None, ignore_rules=None, min_confidence=None, fail_on=None, "
     "source_root=None, verbose=None)\n--\n\n"
     "Lint in-memory sources and return the rendered report as a str.\n\n"
     "files is a sequence of (path, contents) pairs; the extension of each path chooses the parser\n"
     "(.tex, .ltx and .rnw the LaTeX parser, .bib the BibTeX parser, .rmd the R Markdown parser),\n"
     "case-insensitively. The optional arguments are overrides layered over .zop-lint.toml in the\n"
     "current working directory and over ToolConfig::default()."},
    {"version", version, METH_NOARGS,
     "version()\n--\n\n"
     "Return a dict stating which engine and which rule set this module carries (tool,\n"
     "engine, rulesetVersion, guideSource), so a caller can check the rule-set date without\n"
     "running anything else."},
    {nullptr, nullptr, 0, nullptr},
};

int exec_module(PyObject* m) {
  PyObject* v = from_utf8(kVersion);
  if (!v) return -1;
  int rc = PyModule_AddObject(m, "__version__", v);
  if (rc < 0) Py_DECREF(v);
  return rc;
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "zoplint",
    "Style checker for LaTeX manuscripts submitted to the journal ZOP.",
    0,
    kMethods,
    kSlots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit_zoplint(void) { return PyModuleDef_Init(&kModule); }
