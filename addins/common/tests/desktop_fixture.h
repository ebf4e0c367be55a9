// What the add-ins' retrieval tests share: a fresh machine folder with the spreadsheet stand-ins,
// the desktop program installed from the build, the request a person would choose in it, the
// query product's own answer to compare with, and a scripted desktop peer.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/forms/MessageLoop.h"
#include "platform/office/tests/standin_fixture.h"
#include "platform/vykwin/engine.h"
#include "platform/vykwin/settings.h"
#include "platform/win32/process.h"
#include "platform/win32/registry.h"
#include "platform/win32/window.h"

#include <chrono>
#include <thread>

namespace addintest {

namespace fs = std::filesystem;
using vyk::vykwin::Value;

inline std::string Text(const Value& v) {
    if (std::holds_alternative<std::int64_t>(v)) return std::to_string(std::get<std::int64_t>(v));
    if (std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
    return {};
}

// Headings and rows of a query as the engine gives them, as texts.
inline std::vector<std::vector<std::string>> EngineResult(const std::string& sql) {
    vyk::vykwin::Session session;
    EXPECT_EQ(session.InitializeServer("SAMPLE", "", "", false, true), 0);
    const int h = session.InitializeQuery(0, sql);
    EXPECT_GT(h, 0);
    EXPECT_EQ(session.Open(h, 0), 0) << session.Error().text;
    std::vector<std::vector<std::string>> out(1);
    session.ColumnHeadings(h, out[0]);
    std::vector<std::vector<Value>> rows;
    long count = 100000;
    EXPECT_EQ(session.FetchNextRows(h, rows, count), 0);
    for (const auto& row : rows) {
        out.emplace_back();
        for (const auto& v : row) out.back().push_back(Text(v));
    }
    session.FreeQuery(h);
    return out;
}

class DesktopRequestTest : public vyk::office::StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        // The connection dialog waits for another process: the loop runs on the real clock.
        forms::MessageLoop::Get().UseRealClock();
        // The desktop program is installed beside the other programs, not beside the add-in.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vykwin.exe", &key),
                  ERROR_SUCCESS);
        const std::string folder = (vyktest::BuildDir() / "bin").string();
        ASSERT_EQ(RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                 static_cast<DWORD>(folder.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void TearDown() override {
        EndPeers();
        StandInTest::TearDown();
    }
    void EndPeers() {
        for (HANDLE p : peers_) {
            WaitForSingleObject(p, 10000);
            CloseHandle(p);
        }
        peers_.clear();
    }

    // The desktop program's request, as a person would choose it in the program.
    static void Request(const std::string& key, const std::string& value) {
        vyk::vykwin::Session().ServerList();
        auto settings = vyk::vykwin::SettingsFile::Load();
        settings.Set("Client", key, value);
        ASSERT_TRUE(settings.Save());
    }

    // Starts the scripted peer and waits until its window answers.
    void StartPeer(const std::vector<std::string>& arguments, const char* mode = "serve") {
        EndPeers();  // the window of the last one must not stand in for this one
        const fs::path ready = File("peer.ready");
        fs::remove(ready);
        std::vector<std::string> line{(vyktest::BuildDir() / "bin" / "addins_desktop_peer").string(), mode,
                                      ready.string()};
        line.insert(line.end(), arguments.begin(), arguments.end());
        std::string command = vyk::cmdline::Build(line);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        CloseHandle(pi.hThread);
        peers_.push_back(pi.hProcess);
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!fs::exists(ready) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(fs::exists(ready));
    }

    // A transfer file of the given headings and rows.
    fs::path Table(const std::string& name, const std::vector<std::string>& headings,
                   const std::vector<std::vector<std::string>>& rows) {
        std::string bytes;
        auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i)); };
        auto text = [&](const std::string& t) {
            bytes += static_cast<char>(t.size() & 0xFF);
            bytes += static_cast<char>(t.size() >> 8);
            bytes += t;
        };
        u32(static_cast<std::uint32_t>(rows.size() + 1));
        u32(static_cast<std::uint32_t>(headings.size()));
        for (const auto& h : headings) text(h);
        for (const auto& row : rows)
            for (const auto& v : row) text(v);
        return Write(name, bytes);
    }
    // A transfer file of one column and the given values.
    fs::path TransferFile(const std::string& name, const std::string& heading, const std::vector<std::string>& values) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& v : values) rows.push_back({v});
        return Table(name, {heading}, rows);
    }

    std::vector<HANDLE> peers_;
};

} // namespace addintest
