#include "platform/win/recycle_bin_folder.h"

#include "platform/win/wide_path.h"
// After windows.h.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstring>

namespace kelvane::win {

namespace {

// COM on this thread for the length of one call.
class ComScope {
  public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) {
            CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

  private:
    HRESULT result_;
};

template <typename T>
class ComPtr {
  public:
    ComPtr() = default;
    ~ComPtr() {
        if (p_ != nullptr) {
            p_->Release();
        }
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return p_; }
    T* Get() const { return p_; }
    T** Out() { return &p_; }
    void** OutVoid() { return reinterpret_cast<void**>(&p_); }

  private:
    T* p_ = nullptr;
};

struct ItemId {
    ITEMIDLIST* pidl = nullptr;
    ItemId() = default;
    ~ItemId() { CoTaskMemFree(pidl); }
    ItemId(const ItemId&) = delete;
    ItemId& operator=(const ItemId&) = delete;
};

bool OpenBin(ComPtr<IShellFolder2>& bin, ItemId& binId, std::string& reason) {
    ComPtr<IShellFolder> desktop;
    HRESULT hr = SHGetDesktopFolder(desktop.Out());
    if (SUCCEEDED(hr)) {
        hr = SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &binId.pidl);
    }
    if (SUCCEEDED(hr)) {
        hr = desktop->BindToObject(binId.pidl, nullptr, IID_IShellFolder2, bin.OutVoid());
    }
    if (FAILED(hr)) {
        reason = "ごみ箱を開けません (" + SystemErrorText(static_cast<DWORD>(hr)) + ")。";
        return false;
    }
    return true;
}

std::wstring Text(STRRET& value, const ITEMIDLIST* child) {
    wchar_t* text = nullptr;
    if (FAILED(StrRetToStrW(&value, child, &text)) || text == nullptr) {
        return {};
    }
    std::wstring result(text);
    CoTaskMemFree(text);
    return result;
}

std::wstring DisplayName(IShellFolder2* bin, const ITEMIDLIST* child, SHGDNF flags) {
    STRRET value;
    if (FAILED(bin->GetDisplayNameOf(child, flags, &value))) {
        return {};
    }
    return Text(value, child);
}

// Wine's bin: the item ID holds a 0 byte, the find data of the entry in the trash (its
// cFileName replaced by the original path) and then, NUL-terminated, the entry's own name in
// the trash's files/ folder, which no other item there has. Empty when the ID is not so made.
std::wstring WineEntryName(const ITEMIDLIST* child) {
    constexpr std::size_t kHead = sizeof(USHORT) + 1 + sizeof(WIN32_FIND_DATAW);
    const std::size_t size = child->mkid.cb;
    if (size < kHead + 2 * sizeof(wchar_t) || child->mkid.abID[0] != 0) {
        return {};
    }
    const BYTE* text = reinterpret_cast<const BYTE*>(child) + kHead;
    std::wstring name;
    for (std::size_t at = 0; at + sizeof(wchar_t) <= size - kHead; at += sizeof(wchar_t)) {
        wchar_t c = 0;
        std::memcpy(&c, text + at, sizeof c);
        if (c == L'\0') {
            const bool plain = !name.empty() && name != L"." && name != L".." &&
                               name.find_first_of(L"/\\") == std::wstring::npos;
            return plain ? name : std::wstring();
        }
        name.push_back(c);
    }
    return {};  // not terminated
}

// The folder wine's bin keeps its items in: files/ of the freedesktop trash of the home,
// $XDG_DATA_HOME/Trash when that is an absolute path, else ~/.local/share/Trash (the names
// wine reads, in its process environment). Empty when it cannot be told.
std::string WineTrashFiles() {
    const auto variable = [](const wchar_t* name) {
        std::wstring value(32768, L'\0');
        const DWORD length = GetEnvironmentVariableW(name, value.data(), 32768);
        value.resize(length < 32768 ? length : 0);
        return value;
    };
    for (const wchar_t* name : {L"WINE_HOST_XDG_DATA_HOME", L"XDG_DATA_HOME"}) {
        const std::wstring data = variable(name);
        if (data.empty() || data[0] != L'/') {
            continue;
        }
        using DosName = WCHAR*(CDECL*)(const char*);
        const auto dosName = reinterpret_cast<DosName>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
        WCHAR* dos =
            dosName != nullptr ? dosName((NarrowText(data) + "/Trash/files").c_str()) : nullptr;
        if (dos == nullptr) {
            return {};
        }
        const std::string files = Narrow(dos);
        HeapFree(GetProcessHeap(), 0, dos);
        return files.size() > 2 && files[1] == ':' ? files : std::string();
    }
    // "\??\Z:\home\user"
    std::wstring home = variable(L"WINEHOMEDIR");
    if (home.rfind(L"\\??\\", 0) == 0) {
        home.erase(0, 4);
    }
    if (home.size() < 3 || home[1] != L':') {
        return {};
    }
    return Narrow(home) + "/.local/share/Trash/files";
}

// What the program knows of the bin for one listing: under wine, where its items lie.
struct BinPlace {
    BinPlace() : wineFiles(UnderWine() ? WineTrashFiles() : std::string()) {}
    std::string wineFiles;
};

// The name that tells the item apart in the bin: its parsing name on Windows; under wine,
// whose parsing name is only the original name, the item's entry name in the trash (empty
// when that cannot be read: such an item is never named, so never restored).
std::string ItemName(IShellFolder2* bin, const ITEMIDLIST* child) {
    if (UnderWine()) {
        return NarrowText(WineEntryName(child));
    }
    return Narrow(DisplayName(bin, child, SHGDN_INFOLDER | SHGDN_FORPARSING));
}

// The bin's columns: 0 the item's name, 1 the folder it came from.
std::wstring Column(IShellFolder2* bin, const ITEMIDLIST* child, UINT column) {
    SHELLDETAILS details{};
    if (FAILED(bin->GetDetailsOf(child, column, &details))) {
        return {};
    }
    return Text(details.str, child);
}

std::string OriginalPath(IShellFolder2* bin, const ITEMIDLIST* child) {
    std::wstring folder = Column(bin, child, 1);
    const std::wstring name = Column(bin, child, 0);
    if (folder.empty() || name.empty()) {
        return {};
    }
    if (folder.back() != L'\\') {
        folder.push_back(L'\\');
    }
    return Narrow(folder + name);
}

bool AbsolutePath(const std::string& path) {
    const bool drive = path.size() > 3 && path[1] == ':' && path[2] == '/';
    const bool unc = path.size() > 2 && path[0] == '/' && path[1] == '/';
    return drive || unc;
}

// The file system path of the entry that holds the item: on Windows the one the shell gives
// (the "$R" entry in the volume's $Recycle.Bin folder), under wine the entry in the trash's
// files/ folder. Empty when it cannot be told.
std::string FilePath(const BinPlace& place, IShellFolder2* bin, const ITEMIDLIST* binId,
                     const ITEMIDLIST* child) {
    if (UnderWine()) {
        const std::wstring name = WineEntryName(child);
        return place.wineFiles.empty() || name.empty() ? std::string()
                                                       : place.wineFiles + "/" + NarrowText(name);
    }
    ItemId full;
    full.pidl = ILCombine(binId, child);
    wchar_t path[MAX_PATH + 1] = {};
    if (full.pidl != nullptr && SHGetPathFromIDListW(full.pidl, path)) {
        const std::string narrow = Narrow(path);
        return AbsolutePath(narrow) ? narrow : std::string();
    }
    const std::string parsing = Narrow(DisplayName(bin, child, SHGDN_FORPARSING));
    return AbsolutePath(parsing) ? parsing : std::string();
}

// Calls `visit` with each item of the bin until it returns false.
// Under wine the bin is read only when its files/ folder is there: wine's EnumObjects, when
// its trash cannot be made, frees a pointer it never set, and the process ends in a fault.
template <typename Visit>
bool EachItem(const BinPlace& place, IShellFolder2* bin, std::string& reason, Visit visit) {
    if (UnderWine()) {
        const DWORD attributes = place.wineFiles.empty()
                                     ? INVALID_FILE_ATTRIBUTES
                                     : GetFileAttributesW(SystemPath(place.wineFiles).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            reason = "ごみ箱の中を読めません (ごみ箱のフォルダがありません)。";
            return false;
        }
    }
    ComPtr<IEnumIDList> items;
    const HRESULT hr = bin->EnumObjects(
        nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, items.Out());
    if (hr == S_FALSE) {
        return true;  // an empty bin
    }
    if (FAILED(hr) || items.Get() == nullptr) {
        reason = "ごみ箱の中を読めません (" + SystemErrorText(static_cast<DWORD>(hr)) + ")。";
        return false;
    }
    for (;;) {
        ItemId child;
        if (items->Next(1, &child.pidl, nullptr) != S_OK) {
            return true;
        }
        if (!visit(child.pidl)) {
            return true;
        }
    }
}

bool IsRestoreCommand(IContextMenu* menu, HMENU popup, int position, UINT first, UINT& id) {
    const UINT itemId = GetMenuItemID(popup, position);
    if (itemId == static_cast<UINT>(-1) || itemId < first) {
        return false;
    }
    wchar_t verb[64] = {};
    if (SUCCEEDED(menu->GetCommandString(itemId - first, GCS_VERBW, nullptr,
                                         reinterpret_cast<char*>(verb), 64)) &&
        lstrcmpiW(verb, L"undelete") == 0) {
        id = itemId - first;
        return true;
    }
    wchar_t text[128] = {};
    GetMenuStringW(popup, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
    if (lstrcmpW(text, L"&Restore") == 0) {
        id = itemId - first;
        return true;
    }
    return false;
}

bool InvokeRestore(IShellFolder2* bin, const ITEMIDLIST* child, std::string& reason) {
    ComPtr<IContextMenu> menu;
    const ITEMIDLIST* children[] = {child};
    HRESULT hr =
        bin->GetUIObjectOf(nullptr, 1, children, IID_IContextMenu, nullptr, menu.OutVoid());
    if (FAILED(hr)) {
        reason = "元に戻す操作がありません (" + SystemErrorText(static_cast<DWORD>(hr)) + ")。";
        return false;
    }
    HMENU popup = CreatePopupMenu();
    constexpr UINT kFirst = 1;
    hr = menu->QueryContextMenu(popup, 0, kFirst, 0x7FFF, CMF_NORMAL);
    UINT command = 0;
    bool found = false;
    const int count = SUCCEEDED(hr) ? GetMenuItemCount(popup) : 0;
    for (int i = 0; i < count && !found; ++i) {
        found = IsRestoreCommand(menu.Get(), popup, i, kFirst, command);
    }
    DestroyMenu(popup);
    if (!found) {
        reason = "ごみ箱に元に戻す操作がありません。";
        return false;
    }
    CMINVOKECOMMANDINFO invoke{};
    invoke.cbSize = sizeof invoke;
    invoke.lpVerb = MAKEINTRESOURCEA(command);
    invoke.nShow = SW_HIDE;
    invoke.fMask = CMIC_MASK_FLAG_NO_UI;
    hr = menu->InvokeCommand(&invoke);
    if (FAILED(hr)) {
        reason = "元の場所に戻せません (" + SystemErrorText(static_cast<DWORD>(hr)) + ")。";
        return false;
    }
    return true;
}

}  // namespace

bool UnderWine() {
    static const bool wine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

bool ListRecycleBin(std::vector<BinItem>& items, std::string& reason) {
    const ComScope com;
    ComPtr<IShellFolder2> bin;
    ItemId binId;
    if (!OpenBin(bin, binId, reason)) {
        return false;
    }
    const BinPlace place;
    return EachItem(place, bin.Get(), reason, [&](const ITEMIDLIST* child) {
        items.push_back({ItemName(bin.Get(), child), OriginalPath(bin.Get(), child),
                         FilePath(place, bin.Get(), binId.pidl, child)});
        return true;
    });
}

bool RestoreBinItem(const std::string& parsingName, const std::string& originalPath,
                    std::string& reason, const BinItemCheck& check) {
    if (parsingName.empty()) {
        reason = "ごみ箱にこの項目がありません。";
        return false;
    }
    const ComScope com;
    ComPtr<IShellFolder2> bin;
    ItemId binId;
    if (!OpenBin(bin, binId, reason)) {
        return false;
    }
    const BinPlace place;
    bool found = false;
    bool restored = false;
    const bool read = EachItem(place, bin.Get(), reason, [&](const ITEMIDLIST* child) {
        if (ItemName(bin.Get(), child) != parsingName ||
            !SamePath(OriginalPath(bin.Get(), child), originalPath)) {
            return true;
        }
        found = true;
        if (check) {
            reason =
                check({parsingName, originalPath, FilePath(place, bin.Get(), binId.pidl, child)});
            if (!reason.empty()) {
                return false;
            }
        }
        restored = InvokeRestore(bin.Get(), child, reason);
        return false;
    });
    if (read && !found) {
        reason = "ごみ箱にこの項目がありません。";
    }
    return restored;
}

}  // namespace kelvane::win
