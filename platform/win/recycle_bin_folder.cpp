#include "platform/win/recycle_bin_folder.h"

#include "platform/win/wide_path.h"
// After windows.h.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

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

std::wstring ParsingName(IShellFolder2* bin, const ITEMIDLIST* child) {
    STRRET value;
    if (FAILED(bin->GetDisplayNameOf(child, SHGDN_INFOLDER | SHGDN_FORPARSING, &value))) {
        return {};
    }
    return Text(value, child);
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

// The file system path of the entry that holds the item, when the shell gives an absolute one.
std::string FilePath(const ITEMIDLIST* binId, const ITEMIDLIST* child) {
    ItemId full;
    full.pidl = ILCombine(binId, child);
    wchar_t path[MAX_PATH + 1] = {};
    if (full.pidl == nullptr || !SHGetPathFromIDListW(full.pidl, path)) {
        return {};
    }
    const std::string narrow = Narrow(path);
    const bool drive = narrow.size() > 3 && narrow[1] == ':' && narrow[2] == '/';
    const bool unc = narrow.size() > 2 && narrow[0] == '/' && narrow[1] == '/';
    return drive || unc ? narrow : std::string();
}

// Calls `visit` with each item of the bin until it returns false.
template <typename Visit>
bool EachItem(IShellFolder2* bin, std::string& reason, Visit visit) {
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

bool ListRecycleBin(std::vector<BinItem>& items, std::string& reason) {
    const ComScope com;
    ComPtr<IShellFolder2> bin;
    ItemId binId;
    if (!OpenBin(bin, binId, reason)) {
        return false;
    }
    return EachItem(bin.Get(), reason, [&](const ITEMIDLIST* child) {
        items.push_back({Narrow(ParsingName(bin.Get(), child)), OriginalPath(bin.Get(), child),
                         FilePath(binId.pidl, child)});
        return true;
    });
}

bool RestoreBinItem(const std::string& parsingName, const std::string& originalPath,
                    std::string& reason, const BinItemCheck& check) {
    const ComScope com;
    ComPtr<IShellFolder2> bin;
    ItemId binId;
    if (!OpenBin(bin, binId, reason)) {
        return false;
    }
    bool found = false;
    bool restored = false;
    const bool read = EachItem(bin.Get(), reason, [&](const ITEMIDLIST* child) {
        if (Narrow(ParsingName(bin.Get(), child)) != parsingName ||
            !SamePath(OriginalPath(bin.Get(), child), originalPath)) {
            return true;
        }
        found = true;
        if (check) {
            reason = check({parsingName, originalPath, FilePath(binId.pidl, child)});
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
