// The Windows opener, run against a URL scheme registered for the current user whose "open"
// command is this test program itself: started with kRecordFlag, it records the address it
// was given instead of running the tests.

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tessix/core/browser.h"

using namespace tessix;

namespace {

const char kRecordFlag[] = "--record-opened";
const wchar_t kUserSchemeKey[] = L"Software\\Classes\\tessix-opener-test";
const wchar_t kRootSchemeKey[] = L"tessix-opener-test";
const char kScheme[] = "tessix-opener-test:";
// Generous limit for the recorder to run; reaching it means it never ran.
constexpr int kPatienceMs = 30000;

std::string toUtf8(const wchar_t* text)
{
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(bytes > 0 ? static_cast<size_t>(bytes) - 1 : 0, '\0');
    if (bytes > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::wstring toWide(const std::string& text)
{
    int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
    std::wstring out(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                        units);
    return out;
}

std::wstring environmentValue(const wchar_t* name)
{
    wchar_t buffer[MAX_PATH * 2];
    DWORD length = GetEnvironmentVariableW(name, buffer, MAX_PATH * 2);
    return length > 0 && length < MAX_PATH * 2 ? std::wstring(buffer, length) : std::wstring();
}

/// The recorder: writes each argument after the flag in UTF-8, followed by a 0 byte, then
/// renames the file so the whole record appears at once.
int recordOpened()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring log = environmentValue(L"TESSIX_OPENER_LOG");
    if (arguments == nullptr || log.empty())
        return 1;
    std::wstring part = log + L".part";
    FILE* out = _wfopen(part.c_str(), L"wb");
    if (out == nullptr)
        return 1;
    for (int i = 2; i < count; ++i)
    {
        std::string argument = toUtf8(arguments[i]);
        fwrite(argument.data(), 1, argument.size() + 1, out); // with its 0 byte
    }
    fclose(out);
    LocalFree(arguments);
    return MoveFileExW(part.c_str(), log.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

bool setValue(HKEY key, const wchar_t* name, const std::wstring& value)
{
    auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          bytes) == ERROR_SUCCESS;
}

class WindowsOpener : public testing::Test
{
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        dir_ = std::wstring(temp) + L"tessix-opener-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(dir_.c_str(), nullptr);
        log_ = dir_ + L"\\arguments";
        DeleteFileW(log_.c_str());
        ASSERT_TRUE(SetEnvironmentVariableW(L"TESSIX_OPENER_LOG", log_.c_str()));

        wchar_t self[MAX_PATH];
        DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
        ASSERT_TRUE(length > 0 && length < MAX_PATH);
        std::wstring command = L"\"" + std::wstring(self) + L"\" " + toWide(kRecordFlag) +
                               L" \"%1\"";

        // The current user's classes are what Windows itself merges into the shell's view;
        // wine only looks at the machine-wide root, which it lets anybody write.
        ASSERT_TRUE(registerScheme(HKEY_CURRENT_USER, kUserSchemeKey, command));
        registeredRoot_ = registerScheme(HKEY_CLASSES_ROOT, kRootSchemeKey, command);
    }

    static bool registerScheme(HKEY root, const wchar_t* path, const std::wstring& command)
    {
        HKEY scheme = nullptr, open = nullptr;
        if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &scheme, nullptr) !=
            ERROR_SUCCESS)
            return false;
        bool ok = setValue(scheme, nullptr, L"URL:Tessix opener test") &&
                  setValue(scheme, L"URL Protocol", L"") &&
                  RegCreateKeyExW(scheme, L"shell\\open\\command", 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &open, nullptr) == ERROR_SUCCESS &&
                  setValue(open, nullptr, command);
        if (open != nullptr)
            RegCloseKey(open);
        RegCloseKey(scheme);
        return ok;
    }

    void TearDown() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, kUserSchemeKey);
        if (registeredRoot_)
            RegDeleteTreeW(HKEY_CLASSES_ROOT, kRootSchemeKey);
        SetEnvironmentVariableW(L"TESSIX_OPENER_LOG", nullptr);
        DeleteFileW(log_.c_str());
        DeleteFileW((log_ + L".part").c_str());
        RemoveDirectoryW(dir_.c_str());
    }

    bool logExists() const { return GetFileAttributesW(log_.c_str()) != INVALID_FILE_ATTRIBUTES; }

    /// The arguments the recorder received, waiting for it to have run. The record can be
    /// seen under its name a moment before it can be opened: the recorder's rename still holds
    /// it open for deletion, which refuses openers that do not share deletion. So the wait is
    /// for an open that succeeds, sharing everything, not only for the name.
    std::string recordedAddress()
    {
        HANDLE in = INVALID_HANDLE_VALUE;
        for (int waited = 0; waited < kPatienceMs; waited += 10)
        {
            in = CreateFileW(log_.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (in != INVALID_HANDLE_VALUE)
                break;
            Sleep(10);
        }
        if (in == INVALID_HANDLE_VALUE)
        {
            ADD_FAILURE() << "the handler never ran";
            return std::string();
        }
        std::string all;
        char chunk[512];
        DWORD got = 0;
        while (ReadFile(in, chunk, sizeof chunk, &got, nullptr) && got > 0)
            all.append(chunk, got);
        CloseHandle(in);
        size_t end = all.find('\0');
        EXPECT_EQ(end + 1, all.size()) << "expected exactly one argument";
        return all.substr(0, end);
    }

    std::wstring dir_, log_;
    bool registeredRoot_ = false;
};

} // namespace

TEST_F(WindowsOpener, HandsTheAddressToTheSchemesHandler)
{
    // Blanks, shell punctuation and a non-ASCII letter (converted from UTF-8, whatever the
    // system's code page) arrive unchanged.
    std::string address = std::string(kScheme) + "a page;&|$(x)caf\xc3\xa9";
    ASSERT_TRUE(openInBrowser(address.size(), address.c_str()));
    EXPECT_EQ(recordedAddress(), address);
}

TEST_F(WindowsOpener, UsesOnlyTheGivenBytes)
{
    // The address ends at a 4-byte boundary and what follows is not part of it.
    std::string address = std::string(kScheme) + "abcd1234x";
    ASSERT_EQ(address.size() % 4, 0u);
    std::string buffer = address + "TRAILING";
    ASSERT_TRUE(openInBrowser(address.size(), buffer.data()));
    EXPECT_EQ(recordedAddress(), address);
}

TEST_F(WindowsOpener, RefusedAddressesNeverReachTheShell)
{
    EXPECT_FALSE(openInBrowser(0, kScheme));
    EXPECT_FALSE(openInBrowser(6, "--help"));
    EXPECT_FALSE(openInBrowser(3, nullptr));
    std::string withBreak = std::string(kScheme) + "a\nb";
    EXPECT_FALSE(openInBrowser(withBreak.size(), withBreak.c_str()));
    std::string notUtf8 = std::string(kScheme) + "\xc3(";
    EXPECT_FALSE(openInBrowser(notUtf8.size(), notUtf8.c_str()));
    // Nothing was started, so nothing can appear later either.
    EXPECT_FALSE(logExists());
}

int main(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], kRecordFlag) == 0)
        return recordOpened();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
