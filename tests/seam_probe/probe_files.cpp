// File names, dispositions, share modes and the operations on whole files.
#include "probe_files.h"

#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/status.h"
#include "probe_report.h"

namespace probe {

using namespace platform;

bool MakeFile(std::u16string_view path, std::string_view bytes) {
  Handle file = CreateFile(path, kGenericWrite, 0, kCreateAlways, 0);
  if (file == kInvalidHandleValue) return false;
  std::uint32_t written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
  CloseHandle(file);
  return ok;
}

std::string Open(std::u16string_view path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                 std::uint32_t flags, Handle* kept) {
  SetLastError(0);
  Handle file = CreateFile(path, access, share, disposition, flags);
  Status error = GetLastError();
  if (file == kInvalidHandleValue) return "err " + std::to_string(error);
  if (kept) {
    *kept = file;
  } else {
    CloseHandle(file);
  }
  return error ? "ok " + std::to_string(error) : "ok";
}

std::string Content(std::u16string_view path) {
  Handle file = CreateFile(path, kGenericRead, kFileShareRead | kFileShareWrite | kFileShareDelete, kOpenExisting, 0);
  if (file == kInvalidHandleValue) return "(missing)";
  std::string bytes;
  char buffer[256];
  std::uint32_t got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return "\"" + bytes + "\"";
}

std::u16string UpperCaseCopy(std::u16string_view path) {
  std::u16string upper(path);
  for (auto& c : upper) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return upper;
}

namespace {

// The names FindFirstFile and FindNextFile give for a pattern (none when
// the first call fails).
std::vector<std::u16string> Listed(std::u16string_view pattern) {
  std::vector<std::u16string> names;
  FindData found;
  Handle find = FindFirstFile(pattern, &found);
  if (find == kInvalidHandleValue) return names;
  do names.push_back(found.fileName);
  while (FindNextFile(find, &found));
  FindClose(find);
  return names;
}

}  // namespace

std::string Attributes(std::u16string_view path) {
  std::uint32_t attributes = GetFileAttributes(path);
  if (attributes == kInvalidFileAttributes) return "err " + std::to_string(GetLastError());
  return Hex(attributes);
}

void ProbeFileNames() {
  Area("file names");
  MakeFile(At(u"name.txt"));
  MakeFile(At(u"σα.txt"));
  MakeFile(At(u"файл.txt"));
  CreateDirectory(At(u"dir"));
  const std::u16string base(kBase);
  const std::vector<std::pair<const char*, std::u16string>> spellings = {
      {"as made", At(u"name.txt")},
      {"other case", At(u"NAME.TXT")},
      {"Greek in other case", At(u"ΣΑ.txt")},
      {"Cyrillic in other case", At(u"ФАЙЛ.TXT")},
      {"forward slashes", u"C:/ZentrisProbe/name.txt"},
      {"doubled separator", base + u"\\\\name.txt"},
      {"dot component", base + u"\\.\\name.txt"},
      {"dot-dot component", base + u"\\dir\\..\\name.txt"},
      {"dot-dot above the root", u"C:\\..\\..\\ZentrisProbe\\name.txt"},
      {"trailing period", At(u"name.txt.")},
      {"trailing blank", At(u"name.txt ")},
      {"trailing period and blank", At(u"name.txt. .")},
      {"trailing separator", At(u"name.txt\\")},
      {"leading blank in name", At(u" name.txt")},
      {"win32 file namespace", u"\\\\?\\" + At(u"name.txt")},
      {"win32 device namespace", u"\\\\.\\" + At(u"name.txt")},
      {"win32 file namespace, lower drive", u"\\\\?\\c:\\ZentrisProbe\\name.txt"},
      {"win32 file namespace, forward slash", u"\\\\?\\C:/ZentrisProbe/name.txt"},
      {"stream name", At(u"name.txt:extra")},
      {"default data stream", At(u"name.txt::$DATA")},
      {"wildcard star", At(u"name.*")},
      {"wildcard question mark", At(u"nam?.txt")},
      {"angle bracket", At(u"name<.txt")},
      {"pipe", At(u"name|.txt")},
      {"double quote", At(u"name\".txt")},
      {"control character", At(u"name\x01.txt")},
      {"empty", u""},
      {"drive only", u"C:"},
      {"drive root", u"C:\\"},
      {"missing drive", u"Q:\\name.txt"},
      {"network path", u"\\\\nosuchserver\\share\\name.txt"},
      {"directory as made", At(u"dir")},
      {"directory with separator", At(u"dir\\")},
      {"directory with period", At(u"dir.")},
      {"missing in missing directory", At(u"none\\name.txt")},
      {"file as directory", At(u"name.txt\\inner")},
      {"long component 255", At(std::u16string(255, u'n'))},
      {"long component 256", At(std::u16string(256, u'n'))},
      {"path of 300", At(std::u16string(130, u'a') + u"\\" + std::u16string(150, u'b'))},
  };
  CaseEach("attributes", spellings, Attributes);
  CaseEach("open existing", spellings,
           [](const std::u16string& path) { return Open(path, kGenericRead, kFileShareRead, kOpenExisting); });
  // Creating under the odd names: what is made, and under which name.
  const std::vector<std::pair<const char*, std::u16string>> made = {
      {"trailing period", At(u"made1.txt.")},
      {"trailing blanks", At(u"made2.txt  ")},
      {"win32 file namespace", u"\\\\?\\" + At(u"made3.txt")},
      {"win32 file namespace, trailing period", u"\\\\?\\" + At(u"made4.txt.")},
      {"stream", At(u"made5.txt:side")},
      {"directory with trailing period", At(u"made6.")},
  };
  CaseEach("create", made, [](const std::u16string& path) { return Open(path, kGenericWrite, 0, kCreateNew); });
  Case("create directory, trailing period", Outcome(CreateDirectory(At(u"madedir."))));
  Case("create directory, win32 file namespace", Outcome(CreateDirectory(u"\\\\?\\" + At(u"madedir2"))));
  Case("create directory, doubled separator", Outcome(CreateDirectory(base + u"\\\\madedir3")));
  Case("names made", List(Listed(At(u"made*"))));
  // Letters beyond Latin-1 fold through the upcase table: no second name.
  Case("create new, Greek in other case", Open(At(u"ΣΑ.txt"), kGenericWrite, 0, kCreateNew));
  Case("create always, Cyrillic in other case", Open(At(u"ФАЙЛ.TXT"), kGenericWrite, 0, kCreateAlways));
  Case("pattern, Greek in other case", List(Listed(At(u"Σ*"))));
  Case("pattern, Cyrillic in other case", List(Listed(At(u"*ЙЛ.*"))));
}

void ProbeFileDispositions() {
  Area("dispositions");
  struct Target {
    const char* what;
    std::u16string name;
  };
  MakeFile(At(u"disp-file"), "data");
  CreateDirectory(At(u"disp-dir"));
  MakeFile(At(u"disp-readonly"), "data");
  SetFileAttributes(At(u"disp-readonly"), kFileAttributeReadonly);
  MakeFile(At(u"disp-hidden"), "data");
  SetFileAttributes(At(u"disp-hidden"), kFileAttributeHidden);
  const Target targets[] = {{"missing", u"disp-none"},
                            {"file", u"disp-file"},
                            {"directory", u"disp-dir"},
                            {"read-only file", u"disp-readonly"},
                            {"hidden file", u"disp-hidden"}};
  const std::pair<const char*, std::uint32_t> dispositions[] = {{"CREATE_NEW", kCreateNew},
                                                                {"CREATE_ALWAYS", kCreateAlways},
                                                                {"OPEN_EXISTING", kOpenExisting},
                                                                {"OPEN_ALWAYS", kOpenAlways},
                                                                {"TRUNCATE_EXISTING", kTruncateExisting},
                                                                {"0", 0},
                                                                {"6", 6}};
  const std::pair<const char*, std::uint32_t> accesses[] = {
      {"read", kGenericRead}, {"write", kGenericWrite}, {"none", 0}};
  for (const auto& [accessName, access] : accesses) {
    for (const auto& target : targets) {
      for (const auto& [dispositionName, disposition] : dispositions) {
        // Each case on a fresh copy of its target: a missing one stays missing.
        std::u16string path = At(target.name);
        std::string outcome = Open(path, access, kFileShareRead | kFileShareWrite, disposition);
        Case(std::string(accessName) + ", " + dispositionName + ", " + target.what,
             outcome + "; then " + Attributes(path) + " " +
                 (std::string(target.what) == "directory" ? "" : Content(path)));
        if (std::string(target.what) == "missing") DeleteFile(path);
        if (std::string(target.what) == "file") MakeFile(path, "data");
        if (std::string(target.what) == "hidden file") {
          SetFileAttributes(path, 0);
          MakeFile(path, "data");
          SetFileAttributes(path, kFileAttributeHidden);
        }
      }
    }
  }
  SetFileAttributes(At(u"disp-readonly"), 0);
}

void ProbeFileSharing() {
  Area("sharing");
  const std::pair<const char*, std::uint32_t> accesses[] = {
      {"R", kGenericRead}, {"W", kGenericWrite}, {"RW", kGenericRead | kGenericWrite}, {"0", 0}};
  const std::pair<const char*, std::uint32_t> shares[] = {{"none", 0},
                                                          {"R", kFileShareRead},
                                                          {"W", kFileShareWrite},
                                                          {"RW", kFileShareRead | kFileShareWrite},
                                                          {"RWD", kFileShareRead | kFileShareWrite | kFileShareDelete}};
  int round = 0;
  for (const auto& [firstAccessName, firstAccess] : accesses) {
    for (const auto& [firstShareName, firstShare] : shares) {
      // A file of its own for each first open, so that no case leaves its mark on the next.
      const std::u16string file = At(u"shared" + std::u16string(1, static_cast<char16_t>(u'a' + round++)) + u".txt");
      MakeFile(file);
      Handle first = kInvalidHandleValue;
      Open(file, firstAccess, firstShare, kOpenExisting, 0, &first);
      const std::string held = std::string(firstAccessName) + "/" + firstShareName;
      for (const auto& [secondAccessName, secondAccess] : accesses) {
        for (const auto& [secondShareName, secondShare] : shares) {
          if (secondShare != 0 && secondShare != (kFileShareRead | kFileShareWrite | kFileShareDelete) &&
              secondAccess != firstAccess) {
            continue;  // a sample of the matrix
          }
          Case(held + " then " + secondAccessName + "/" + secondShareName,
               Open(file, secondAccess, secondShare, kOpenExisting));
        }
      }
      bool moved = MoveFile(file, file + u".moved");
      Case(held + " then rename", Outcome(moved));
      if (moved) MoveFile(file + u".moved", file);
      Case(held + " then delete", Outcome(DeleteFile(file)));
      if (first != kInvalidHandleValue) CloseHandle(first);
    }
  }

  // A file deleted while open with delete sharing.
  MakeFile(At(u"doomed.txt"), "old");
  Handle held = kInvalidHandleValue;
  Open(At(u"doomed.txt"), kGenericRead, kFileShareRead | kFileShareWrite | kFileShareDelete, kOpenExisting, 0, &held);
  Case("delete while held with delete sharing", Outcome(DeleteFile(At(u"doomed.txt"))));
  Case("deleted, attributes", Attributes(At(u"doomed.txt")));
  Case("deleted, open existing",
       Open(At(u"doomed.txt"), kGenericRead, kFileShareRead | kFileShareWrite | kFileShareDelete, kOpenExisting));
  Case("deleted, create new",
       Open(At(u"doomed.txt"), kGenericWrite, kFileShareRead | kFileShareWrite | kFileShareDelete, kCreateNew));
  Case("deleted, create always",
       Open(At(u"doomed.txt"), kGenericWrite, kFileShareRead | kFileShareWrite | kFileShareDelete, kCreateAlways));
  Case("deleted, listed", List(Listed(At(u"doomed*"))));
  std::uint32_t got = 0;
  char buffer[8] = {};
  Case("deleted, read through the handle",
       After(ReadFile(held, buffer, sizeof buffer, &got), [&] { return std::string() + " " + Number(got); }));
  CloseHandle(held);
  Case("deleted, after close", Attributes(At(u"doomed.txt")) + " " + Content(At(u"doomed.txt")));
  DeleteFile(At(u"doomed.txt"));
}

void ProbeFileOperations() {
  Area("file operations");
  // Each case works on files of its own: "f" names a new file, "d" a new directory.
  int serial = 0;
  auto f = [&](std::string_view bytes = "data", std::uint32_t attributes = 0) {
    std::u16string path =
        At(u"op" + std::u16string(1, u'A' + serial / 26) + std::u16string(1, u'a' + serial % 26) + u".txt");
    ++serial;
    MakeFile(path, bytes);
    if (attributes) SetFileAttributes(path, attributes);
    return path;
  };
  auto d = [&]() {
    std::u16string path = At(u"od" + std::u16string(1, u'A' + serial / 26) + std::u16string(1, u'a' + serial % 26));
    ++serial;
    CreateDirectory(path);
    MakeFile(path + u"\\inside.txt");
    return path;
  };
  auto missing = [&]() {
    std::u16string path = At(u"on" + std::u16string(1, u'A' + serial / 26) + std::u16string(1, u'a' + serial % 26));
    ++serial;
    return path;
  };
  auto held = [&](const std::u16string& path, std::uint32_t access, std::uint32_t share) {
    Handle h = kInvalidHandleValue;
    Open(path, access, share, kOpenExisting, 0, &h);
    return h;
  };
  auto copyCase = [&](const char* what, const std::u16string& from, const std::u16string& to, bool failIfExists) {
    bool ok = CopyFile(from, to, failIfExists);
    Case(what, After(ok, [&] { return std::string() + " " + Content(to) + " " + Attributes(to); }));
  };
  constexpr std::uint32_t kAll = kFileShareRead | kFileShareWrite | kFileShareDelete;

  {
    std::u16string from = f("source");
    Handle h = held(from, kGenericWrite, kFileShareRead);
    copyCase("copy from a file held for writing, sharing read", from, missing(), true);
    CloseHandle(h);
  }
  {
    std::u16string from = f("source");
    Handle h = held(from, kGenericWrite, kFileShareRead | kFileShareWrite);
    copyCase("copy from a file held for writing, sharing read and write", from, missing(), true);
    CloseHandle(h);
  }
  {
    std::u16string from = f("source");
    Handle h = held(from, kGenericRead, kFileShareRead);
    copyCase("copy from a file held for reading, sharing read", from, missing(), true);
    CloseHandle(h);
  }
  {
    std::u16string to = f("target");
    Handle h = held(to, kGenericWrite, kFileShareRead);
    copyCase("copy onto a file held for writing", f("source"), to, false);
    CloseHandle(h);
  }
  {
    std::u16string to = f("target");
    Handle h = held(to, kGenericRead, kAll);
    copyCase("copy onto a file held with full sharing", f("source"), to, false);
    CloseHandle(h);
  }
  {
    std::u16string from = f("source");
    copyCase("copy onto itself", from, UpperCaseCopy(from), false);
    copyCase("copy onto itself, fail if exists", from, from, true);
  }
  copyCase("copy from missing", missing(), missing(), false);
  copyCase("copy onto a directory", f("source"), d(), false);
  copyCase("copy of a directory", d(), missing(), false);
  copyCase("copy into a missing directory", f("source"), missing() + u"\\x.txt", false);
  copyCase("copy onto a read-only file", f("source"), f("ro", kFileAttributeReadonly), false);
  copyCase("copy onto a hidden file", f("source"), f("hidden", kFileAttributeHidden), false);
  copyCase("copy onto a system file", f("source"), f("system", kFileAttributeSystem), false);
  copyCase("copy of a read-only hidden file", f("rh", kFileAttributeReadonly | kFileAttributeHidden), missing(), false);

  auto moveCase = [&](const char* what, const std::u16string& from, const std::u16string& to, std::uint32_t flags) {
    bool ok = MoveFileEx(from, to, flags);
    Case(what,
         After(ok, [&] { return std::string() + "; source " + Attributes(from) + "; target " + Attributes(to); }));
  };
  moveCase("move a directory onto a file", d(), f(), kMoveFileReplaceExisting);
  moveCase("move a directory onto a directory", d(), d(), kMoveFileReplaceExisting);
  moveCase("move a file onto a directory", f(), d(), kMoveFileReplaceExisting);
  moveCase("move a file onto a file, no flag", f(), f(), 0);
  moveCase("move a file onto a file, replacing", f(), f(), kMoveFileReplaceExisting);
  {
    std::u16string from = f();
    moveCase("move a file onto itself in other case", from, UpperCaseCopy(from), 0);
  }
  moveCase("move a file onto a read-only file", f(), f("ro", kFileAttributeReadonly), kMoveFileReplaceExisting);
  moveCase("move a file onto a hidden file", f(), f("h", kFileAttributeHidden), kMoveFileReplaceExisting);
  moveCase("move a missing file", missing(), missing(), 0);
  {
    std::u16string dir = d();
    moveCase("move a directory into itself", dir, dir + u"\\sub", 0);
  }
  moveCase("move to a missing drive", f(), u"Q:\\x.txt", kMoveFileCopyAllowed);
  moveCase("move a directory", d(), missing(), 0);
  moveCase("move a read-only file", f("ro", kFileAttributeReadonly), missing(), 0);
  {
    std::u16string from = f();
    Handle h = held(from, kGenericRead, kFileShareRead);
    moveCase("move a file held without delete sharing", from, missing(), 0);
    CloseHandle(h);
  }
  {
    std::u16string from = f();
    Handle h = held(from, kGenericRead, kAll);
    moveCase("move a file held with delete sharing", from, missing(), 0);
    CloseHandle(h);
  }

  auto deleteCase = [&](const char* what, const std::u16string& path) {
    Case(what, After(DeleteFile(path), [&] { return std::string() + "; then " + Attributes(path); }));
  };
  deleteCase("delete a read-only file", f("ro", kFileAttributeReadonly));
  deleteCase("delete a hidden system file", f("hs", kFileAttributeHidden | kFileAttributeSystem));
  deleteCase("delete a directory", d());
  deleteCase("delete missing", missing());
  deleteCase("delete in a missing directory", missing() + u"\\x");
  deleteCase("delete with a trailing separator", f() + u"\\");
  deleteCase("delete with a trailing period", f() + u".");

  {
    std::u16string dir = d();
    Case("read-only directory, set",
         After(SetFileAttributes(dir, kFileAttributeReadonly), [&] { return std::string() + " " + Attributes(dir); }));
    Case("read-only directory, create a file in it", Open(dir + u"\\in.txt", kGenericWrite, 0, kCreateNew));
    Case("read-only directory, delete a file in it", Outcome(DeleteFile(dir + u"\\inside.txt")));
    Case("read-only directory, remove", Outcome(RemoveDirectory(dir)));
    SetFileAttributes(dir, 0);
  }
  auto removeCase = [&](const char* what, const std::u16string& path) {
    Case(what, After(RemoveDirectory(path), [&] { return std::string() + "; then " + Attributes(path); }));
  };
  removeCase("remove a file", f());
  removeCase("remove a non-empty directory", d());
  removeCase("remove missing", missing());
  {
    std::u16string dir = d();
    DeleteFile(dir + u"\\inside.txt");
    removeCase("remove with trailing separator", dir + u"\\");
  }
  {
    std::u16string dir = d();
    DeleteFile(dir + u"\\inside.txt");
    SetFileAttributes(dir, kFileAttributeHidden);
    removeCase("remove a hidden directory", dir);
  }
  removeCase("remove the drive root", u"C:\\");
  auto mkdirCase = [&](const char* what, const std::u16string& path) {
    Case(what, After(CreateDirectory(path), [&] { return std::string() + "; then " + Attributes(path); }));
  };
  mkdirCase("create directory existing", d());
  mkdirCase("create directory over a file", f());
  mkdirCase("create directory, parent missing", missing() + u"\\sub");
  mkdirCase("create directory, empty", u"");
  mkdirCase("create directory, drive root", u"C:\\");
  mkdirCase("create directory, trailing separator", missing() + u"\\");

  auto attributesCase = [&](const char* what, const std::u16string& path, std::uint32_t attributes) {
    Case(what, After(SetFileAttributes(path, attributes), [&] { return std::string() + " " + Attributes(path); }));
  };
  attributesCase("set attributes, missing", missing(), 0);
  attributesCase("set attributes, directory bit on a file", f(), kFileAttributeDirectory);
  attributesCase("set attributes, normal", f(), kFileAttributeNormal);
  attributesCase("set attributes, normal with read-only", f(), kFileAttributeNormal | kFileAttributeReadonly);
  attributesCase("set attributes, all three", f(), 7);
  attributesCase("set attributes, temporary", f(), 0x100);
  attributesCase("set attributes, hidden directory", d(), kFileAttributeHidden);
  attributesCase("set attributes, 0 on a directory", d(), 0);
}

void ProbeFileIo() {
  Area("file io");
  MakeFile(At(u"io.bin"), "0123456789");
  Handle file = kInvalidHandleValue;
  Open(At(u"io.bin"), kGenericRead, kFileShareRead, kOpenExisting, 0, &file);
  std::uint32_t high = 0;
  SetLastError(0);
  Case("size", Number(GetFileSize(file, &high)) + " high " + Number(high));
  auto seek = [&](std::int32_t distance, std::uint32_t method) {
    SetLastError(0);
    std::uint32_t position = SetFilePointer(file, distance, nullptr, method);
    Status error = GetLastError();
    return Hex(position) + (error ? " err " + std::to_string(error) : "");
  };
  Case("seek end", seek(0, kFileEnd));
  Case("seek beyond the end", seek(100, kFileBegin));
  char buffer[16];
  std::uint32_t got = 99;
  Case("read beyond the end",
       After(ReadFile(file, buffer, sizeof buffer, &got), [&] { return std::string() + " " + Number(got); }));
  Case("seek negative", seek(-200, kFileCurrent));
  Case("seek method 3", seek(0, 3));
  seek(2, kFileBegin);
  got = 0;
  Case("read 4",
       After(ReadFile(file, buffer, 4, &got), [&] { return std::string() + " " + std::string(buffer, got); }));
  Case("read 0", After(ReadFile(file, buffer, 0, &got), [&] { return std::string() + " " + Number(got); }));
  std::uint32_t written = 99;
  Case("write on a read handle",
       After(WriteFile(file, "x", 1, &written), [&] { return std::string() + " " + Number(written); }));
  Case("set end on a read handle", Outcome(SetEndOfFile(file)));
  Case("flush a read handle", Outcome(FlushFileBuffers(file)));
  CloseHandle(file);
  Case("close twice", Outcome(CloseHandle(file)));
  Case("close invalid handle value", Outcome(CloseHandle(kInvalidHandleValue)));
  Case("close null", Outcome(CloseHandle(nullptr)));

  Open(At(u"io.bin"), kGenericWrite, 0, kOpenExisting, 0, &file);
  Case("read on a write handle", Outcome(ReadFile(file, buffer, 4, &got)));
  seek(20, kFileBegin);
  Case("write beyond the end", After(WriteFile(file, "E", 1, &written),
                                     [&] { return std::string() + " size " + Number(GetFileSize(file, nullptr)); }));
  seek(4, kFileBegin);
  Case("set end shorter",
       After(SetEndOfFile(file), [&] { return std::string() + " size " + Number(GetFileSize(file, nullptr)); }));
  seek(4096, kFileBegin);
  Case("set end longer",
       After(SetEndOfFile(file), [&] { return std::string() + " size " + Number(GetFileSize(file, nullptr)); }));
  Case("flush", Outcome(FlushFileBuffers(file)));
  CloseHandle(file);
  Case("content after", Number(Content(At(u"io.bin")).size()));
}

}  // namespace probe
