/*
 * Collects return addresses of the running process and turns them into names. The main program's
 * symbol table is mapped from its own file once and kept in a process-wide image; addresses
 * outside it go to dladdr. A throw fills a fixed-size thread-local slot through recordThrow, and
 * lastThrown later copies it out with the type name demangled. The signal path writes raw names
 * straight to a descriptor and never builds the image itself, so prepareForSignalHandlers has to
 * run beforehand.
 */
#include "platform/CallStack.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

namespace platform::callstack {
namespace {

// ---------------------------------------------------------------------------
// The executable's own symbol table (.symtab, or .dynsym when stripped)

struct Symbol {
  Address start;  // run-time address
  // May be 0 when the table states no size; find() then accepts an address up to the next symbol's
  // start.
  Address size;
  const char* name;  // points into the mapped file
};

// Filled once by executable() and only read afterwards, so lookups take no lock.
struct ExecutableImage {
  char path[4096] = {};
  Address low = 0;  // run-time address range of its loaded segments
  Address high = 0;
  Address base = 0;  // load bias
  std::vector<Symbol> symbols;  // sorted by start

  // Half-open range from the lowest to the highest segment; a gap between segments counts as
  // inside.
  bool contains(Address a) const { return a >= low && a < high; }

  // Takes the last symbol starting at or before the address. With symbols at 0x1000 (size 0x20)
  // and 0x1040, 0x1010 gives the first, 0x1030 gives null because that one ends at 0x1020, and
  // 0x0fff gives null because none starts before it.
  const Symbol* find(Address a) const {
    auto it = std::upper_bound(symbols.begin(), symbols.end(), a,
                               [](Address v, const Symbol& s) { return v < s.start; });
    if (it == symbols.begin()) return nullptr;
    --it;
    if (it->size != 0 && a >= it->start + it->size) return nullptr;
    return &*it;
  }
};

int findMainProgram(dl_phdr_info* info, size_t, void* data) {
  auto* image = static_cast<ExecutableImage*>(data);
  image->base = info->dlpi_addr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const Address from = info->dlpi_addr + ph.p_vaddr;
    const Address to = from + ph.p_memsz;
    // A low of 0 means that no segment has been seen yet.
    if (image->low == 0 || from < image->low) image->low = from;
    if (to > image->high) image->high = to;
  }
  // A nonzero result also ends dl_iterate_phdr, so no shared library overwrites these values.
  return 1;  // the first entry is the main program
}

// On failure the symbol list stays empty; the program's addresses then still resolve to a module,
// but without a function name.
void loadSymbols(ExecutableImage& image) {
  const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  void* map = MAP_FAILED;
  // The size must exceed the ELF header, which is read from the mapping before anything else is
  // known about the file.
  if (::fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(sizeof(Elf64_Ehdr))) {
    map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  ::close(fd);
  if (map == MAP_FAILED) return;
  // The mapping stays for the life of the process: the names point into it.
  const auto* bytes = static_cast<const unsigned char*>(map);
  const auto size = static_cast<size_t>(st.st_size);
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(bytes);
  if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64 ||
      eh->e_shoff == 0 || eh->e_shentsize != sizeof(Elf64_Shdr) ||
      eh->e_shoff + static_cast<size_t>(eh->e_shnum) * sizeof(Elf64_Shdr) > size) {
    return;
  }
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes + eh->e_shoff);
  const Elf64_Shdr* table = nullptr;
  // The second pass runs only when the first left the table null, so .dynsym never replaces a
  // .symtab.
  for (int pass = 0; pass < 2 && !table; ++pass) {
    const Elf64_Word wanted = pass == 0 ? SHT_SYMTAB : SHT_DYNSYM;
    for (int i = 0; i < eh->e_shnum; ++i) {
      if (sections[i].sh_type == wanted) table = &sections[i];
    }
  }
  if (!table || table->sh_link >= eh->e_shnum || table->sh_offset + table->sh_size > size) return;
  // The sh_link of a symbol table is the index of the string table its st_name offsets refer to.
  const Elf64_Shdr& strings = sections[table->sh_link];
  if (strings.sh_offset + strings.sh_size > size) return;
  const auto* syms = reinterpret_cast<const Elf64_Sym*>(bytes + table->sh_offset);
  const size_t count = table->sh_size / sizeof(Elf64_Sym);
  const char* names = reinterpret_cast<const char*>(bytes + strings.sh_offset);
  image.symbols.reserve(count / 2);
  for (size_t i = 0; i < count; ++i) {
    const Elf64_Sym& s = syms[i];
    // Undefined entries are functions imported from libraries; their code lies outside this file.
    if (ELF64_ST_TYPE(s.st_info) != STT_FUNC || s.st_shndx == SHN_UNDEF || s.st_value == 0) continue;
    if (s.st_name >= strings.sh_size || names[s.st_name] == '\0') continue;
    // A base of 0x555500000000 and an st_value of 0x1200 give the run-time start 0x555500001200.
    image.symbols.push_back({image.base + s.st_value, s.st_size, names + s.st_name});
  }
  // The binary search in find() needs this order; the file need not list symbols by address.
  std::sort(image.symbols.begin(), image.symbols.end(),
            [](const Symbol& a, const Symbol& b) { return a.start < b.start; });
}

std::once_flag gImageOnce;
// Assigned only after the image is filled. The signal path reads it directly, since loading
// allocates and opens a file; while it is null, names come from dladdr alone.
ExecutableImage* gImage = nullptr;

const ExecutableImage& executable() {
  std::call_once(gImageOnce, [] {
    auto* image = new ExecutableImage;  // lives as long as the process
    // readlink() does not terminate its result, hence the byte held back; on failure the path
    // becomes empty.
    const ssize_t n = ::readlink("/proc/self/exe", image->path, sizeof(image->path) - 1);
    image->path[n > 0 ? n : 0] = '\0';
    dl_iterate_phdr(findMainProgram, image);
    loadSymbols(*image);
    gImage = image;
  });
  return *gImage;
}

// ---------------------------------------------------------------------------
// The last exception thrown on each thread, recorded at its throw point

constexpr int kMaxFrames = 64;

// Plain fixed-size storage, so filling it needs no heap. A stack deeper than kMaxFrames loses its
// outermost frames, and a message is cut at 2047 bytes.
struct ThrowSlot {
  bool valid;
  bool isStdException;
  const void* object;
  const std::type_info* type;
  int frameCount;
  void* frames[kMaxFrames];
  char message[2048];
};

thread_local ThrowSlot tThrown{};

void copyMessage(ThrowSlot& slot, const char* text) {
  slot.message[0] = '\0';
  if (!text) return;
  std::strncpy(slot.message, text, sizeof(slot.message) - 1);
  slot.message[sizeof(slot.message) - 1] = '\0';
}

}  // namespace

namespace detail {
// Called at every throw: no allocation, so a std::bad_alloc is recorded too.
void recordThrow(void* object, const void* typeInfo, void* const* frames, int count) {
  const auto* type = static_cast<const std::type_info*>(typeInfo);
  ThrowSlot& slot = tThrown;
  slot.valid = true;
  slot.object = object;
  slot.type = type;
  slot.frameCount = std::min(count, kMaxFrames);
  std::memcpy(slot.frames, frames, sizeof(void*) * static_cast<size_t>(slot.frameCount));
  void* adjusted = object;
  // Asks the C++ runtime whether a catch of std::exception would take this type. If so, `adjusted`
  // is moved to that base, which under multiple inheritance can lie at another address than the
  // object; what() must therefore be called through it.
  slot.isStdException = type && typeid(std::exception).__do_catch(type, &adjusted, 1);
  copyMessage(slot, slot.isStdException ? static_cast<const std::exception*>(adjusted)->what() : nullptr);
}

// Defined in ThrowHook.cpp.
void* runtimeCxaThrow();

// Where the frames of backtrace(3) reach the function whose return address is
// `returnAddress`. Looked up rather than counted: under a sanitizer,
// backtrace() itself is intercepted and adds a frame.
int callerFrameIndex(void* const* frames, int count, const void* returnAddress) {
  for (int i = 0; i < count; ++i) {
    if (frames[i] == returnAddress) return i;
  }
  // Without a match the usual layout is assumed: frame 0 in the function that called backtrace(),
  // frame 1 in its caller.
  return count > 1 ? 1 : 0;
}
}  // namespace detail

namespace {
// Looked up at start-up, before the first throw. The reference also links the
// throw hook into every program that uses this file (see ThrowHook.cpp).
[[maybe_unused]] void* const gRuntimeCxaThrowAtStart = detail::runtimeCxaThrow();

// ---------------------------------------------------------------------------
// Signal-safe text output

void writeHex(int fd, Address value) {
  char buffer[2 + 16 + 1];
  buffer[0] = '0';
  buffer[1] = 'x';
  // Takes the highest four bits first, shifting by 60 down to 0. Leading zeros stay, so 0x1f is
  // written as 0x000000000000001f.
  for (int i = 0; i < 16; ++i) buffer[2 + i] = "0123456789abcdef"[(value >> (60 - 4 * i)) & 0xF];
  buffer[18] = '\0';
  writeSignalSafe(fd, buffer);
}

const char* baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

// Must not be inlined: __builtin_return_address(0) has to be the address in the caller that
// callerFrameIndex searches for. A negative skip counts as 0, one beyond the stack gives an empty
// list, and frames past 256 are dropped.
__attribute__((noinline)) std::vector<Address> capture(int skip) {
  void* frames[256];
  const int count = ::backtrace(frames, 256);
  std::vector<Address> result;
  const int first = detail::callerFrameIndex(frames, count, __builtin_return_address(0)) + std::max(skip, 0);
  for (int i = first; i < count; ++i) result.push_back(reinterpret_cast<Address>(frames[i]));
  return result;
}

// Only the lookup uses address - 1. If a call is the last instruction of a function ending at
// 0x1020, its return address 0x1020 already belongs to the next function, while 0x101f still finds
// the right one. The frame keeps the address as given.
Frame resolve(Address address) {
  Frame frame;
  frame.address = address;
  if (address == 0) return frame;
  // A return address points after the call; the call itself lies before it.
  const Address lookup = address - 1;
  const ExecutableImage& exe = executable();
  if (exe.contains(lookup)) {
    frame.modulePath = QString::fromLocal8Bit(exe.path);
    frame.moduleBase = exe.base;
    if (const Symbol* s = exe.find(lookup)) {
      frame.function = demangle(s->name);
      frame.functionAddress = s->start;
    }
    return frame;
  }
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(lookup), &info) == 0) return frame;
  frame.modulePath = QString::fromLocal8Bit(info.dli_fname ? info.dli_fname : "");
  frame.moduleBase = reinterpret_cast<Address>(info.dli_fbase);
  // dladdr can find the module and still know no symbol for the address; the function then stays
  // empty.
  if (info.dli_sname) {
    frame.function = demangle(info.dli_sname);
    frame.functionAddress = reinterpret_cast<Address>(info.dli_saddr);
  }
  return frame;
}

QString demangle(const char* name) {
  if (!name) return {};
  const auto attempt = [](const char* mangled) -> QString {
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, so it is released with free, not delete.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? QString::fromUtf8(text.get()) : QString();
  };
  QString text = attempt(name);
  if (!text.isEmpty()) return text;
  // A compiler clone ("_Z3fooi.cold", ".isra.0", ".constprop.0") keeps its
  // suffix beside the demangled name.
  const char* dot = std::strchr(name, '.');
  // When "_Z3fooi.cold" fails as a whole, the part before the dot gives "foo(int)" and the result
  // is "foo(int) [clone .cold]".
  if (dot && name[0] == '_' && name[1] == 'Z') {
    text = attempt(std::string(name, dot).c_str());
    if (!text.isEmpty()) return text + QStringLiteral(" [clone %1]").arg(QString::fromUtf8(dot));
  }
  return QString::fromUtf8(name);
}

// For "void ns::Box<int>::put(int) const" the backward scan cuts at the last "(", leaving "void
// ns::Box<int>::put". The forward scan starts anew after "void " and keeps the last "::" outside
// the brackets, giving "ns::Box<int>" and "put".
void splitFunctionName(const QString& demangled, QString& scope, QString& name) {
  // Cut the parameter list: the last top-level "(...)" (a const or other
  // qualifier may follow it).
  int end = demangled.size();
  int depth = 0;
  // Depth balances nested parentheses: "f(void (*)(int))" is cut right after "f". A name without
  // parentheses is kept whole.
  for (int i = demangled.size() - 1; i >= 0; --i) {
    const QChar c = demangled[i];
    if (c == QLatin1Char(')')) ++depth;
    if (c == QLatin1Char('(') && depth > 0 && --depth == 0) {
      end = i;
      break;
    }
  }
  QString qualified = demangled.left(end);
  // Drop a return type ("void ns::f" in template instances), then split at the
  // last "::" outside template arguments and parentheses.
  int angle = 0;
  int start = 0;
  int split = -1;
  for (int i = 0; i < qualified.size(); ++i) {
    const QChar c = qualified[i];
    if (c == QLatin1Char('<') || c == QLatin1Char('(') || c == QLatin1Char('{')) ++angle;
    if (c == QLatin1Char('>') || c == QLatin1Char(')') || c == QLatin1Char('}')) --angle;
    if (angle != 0) continue;
    if (c == QLatin1Char(' ') && !qualified.mid(i + 1).startsWith(QLatin1String("const"))) {
      start = i + 1;
      // A "::" seen before the space belonged to the return type: "std::string ns::f" must give
      // the scope "ns".
      split = -1;
    }
    if (c == QLatin1Char(':') && i + 1 < qualified.size() && qualified[i + 1] == QLatin1Char(':')) split = i;
  }
  if (split < 0) {
    scope.clear();
    name = qualified.mid(start);
  } else {
    scope = qualified.mid(start, split - start);
    name = qualified.mid(split + 2);
  }
}

// Demangling waits until here because it allocates, which recordThrow must not do. When nothing is
// recorded, `out` is left untouched.
bool lastThrown(ThrownException& out) {
  const ThrowSlot& slot = tThrown;
  if (!slot.valid) return false;
  out.object = slot.object;
  out.type = slot.type;
  out.typeName = slot.type ? demangle(slot.type->name()) : QString();
  out.isStdException = slot.isStdException;
  out.message = QString::fromUtf8(slot.message);
  out.stack.clear();
  for (int i = 0; i < slot.frameCount; ++i) out.stack.push_back(reinterpret_cast<Address>(slot.frames[i]));
  return true;
}

// The same limits apply as at a throw. The type name is not stored, as lastThrown derives it again
// from the type.
void setLastThrown(const ThrownException& exception) {
  ThrowSlot& slot = tThrown;
  slot.valid = true;
  slot.object = exception.object;
  slot.type = exception.type;
  slot.isStdException = exception.isStdException;
  copyMessage(slot, exception.message.toUtf8().constData());
  slot.frameCount = std::min(static_cast<int>(exception.stack.size()), kMaxFrames);
  for (int i = 0; i < slot.frameCount; ++i) slot.frames[i] = reinterpret_cast<void*>(exception.stack[static_cast<size_t>(i)]);
}

void clearLastThrown() { tThrown.valid = false; }

void writeSignalSafe(int fd, const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(fd, text, left);
    // A failed or empty write drops the rest of the text, so a dead descriptor cannot keep a
    // handler looping.
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

void prepareForSignalHandlers() {
  (void)executable();
  void* frames[2];
  (void)::backtrace(frames, 2);  // loads the unwinder now, not inside a handler
}

// Uses a stack array and prints names still mangled, since demangling allocates. Not inlined for
// the same reason as capture().
__attribute__((noinline)) void writeStackSignalSafe(int fd, int skip) {
  void* frames[128];
  const int count = ::backtrace(frames, 128);
  const ExecutableImage* exe = gImage;
  const int first = detail::callerFrameIndex(frames, count, __builtin_return_address(0)) + std::max(skip, 0);
  for (int i = first; i < count; ++i) {
    const auto address = reinterpret_cast<Address>(frames[i]);
    const Address lookup = address - 1;
    const char* module = "?";
    const char* symbol = nullptr;
    Address symbolStart = 0;
    Address moduleBase = 0;
    if (exe && exe->contains(lookup)) {
      module = baseName(exe->path);
      moduleBase = exe->base;
      if (const Symbol* s = exe->find(lookup)) {
        symbol = s->name;
        symbolStart = s->start;
      }
    } else {
      // If this finds nothing, the module stays "?" with base 0, and the number after "+" is the
      // full address.
      Dl_info info{};
      if (::dladdr(reinterpret_cast<void*>(lookup), &info) != 0) {
        if (info.dli_fname) module = baseName(info.dli_fname);
        moduleBase = reinterpret_cast<Address>(info.dli_fbase);
        symbol = info.dli_sname;
        symbolStart = reinterpret_cast<Address>(info.dli_saddr);
      }
    }
    writeSignalSafe(fd, "  ");
    writeHex(fd, address);
    writeSignalSafe(fd, " ");
    writeSignalSafe(fd, module);
    writeSignalSafe(fd, "+");
    // The offset does not depend on where the module was loaded: address 0x555500001234 with base
    // 0x555500000000 gives 0x1234, padded with zeros.
    writeHex(fd, address - moduleBase);
    if (symbol) {
      writeSignalSafe(fd, " ");
      writeSignalSafe(fd, symbol);
      writeSignalSafe(fd, "+");
      writeHex(fd, address - symbolStart);
    }
    writeSignalSafe(fd, "\r\n");
  }
}

}  // namespace platform::callstack
