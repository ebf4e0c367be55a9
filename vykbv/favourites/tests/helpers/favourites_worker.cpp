// A session of the main window for the tests that end it at random moments: it works on the
// personal favourites through the menus, as a person does, and after each whole action appends
// the tree it shows to a journal (flushed to disk), so that the test knows the last whole action
// when it kills the process. In "show" mode it only starts, writes the tree and ends.
//
// Usage: favourites_worker work <journal> <rounds> <favourites file>...
//        favourites_worker show <file>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/forms/App.h"
#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Runtime.h"
#include "vykbv/mainwindow/FrmSelectQry.h"

namespace {

// The favourites root and the recycle bin, depth first: the text of each node, one level deeper
// marked by one more ">". Keys are left out: each new favourite draws its key at random.
void Walk(const forms::Node* node, int depth, std::string& out) {
    for (; node; node = node->Next()) {
        out += std::string(static_cast<std::size_t>(depth), '>') + node->Text() + ";";
        Walk(node->Child(), depth + 1, out);
    }
}

std::string Snapshot(vykbv::FrmSelectQry& w) {
    std::string out;
    for (const char* root : {"FAV", "*WASTE"}) {
        const forms::Node* node = w.TreeView1.Nodes().Find(root);
        out += std::string(root) + ":";
        if (node) Walk(node->Child(), 1, out);
        out += "|";
    }
    return out;
}

bool Append(const std::string& journal, const std::string& line) {
    const int fd = open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return false;
    const std::string text = line + "\n";
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

class Session {
public:
    Session(forms::ScriptedHost& host, vykbv::FrmSelectQry& w) : host_(host), w_(w) {}

    void Click(const std::string& key) {
        forms::Node& node = w_.TreeView1.Nodes()(key);
        node.EnsureVisible();
        w_.TreeView1.UserClickNode(node);
    }
    // The first child of the node that is (or is not) a folder; empty when there is none.
    std::string FirstChild(const std::string& key, bool folder) {
        const forms::Node* parent = w_.TreeView1.Nodes().Find(key);
        for (const forms::Node* c = parent ? parent->Child() : nullptr; c; c = c->Next())
            if ((c->Image().rfind("Stack", 0) == 0) == folder) return c->Key();
        return "";
    }
    void CutOrCopyAndPaste(forms::Menu& command, const std::string& source, const std::string& target) {
        if (source.empty() || target.empty()) return;
        Click(source);
        command.UserClick();
        Click(target);
        if (w_.mPaste.Enabled()) w_.mPaste.UserClick();
        forms::MessageLoop::Get().Advance(10);
    }
    void Import(const std::string& file) {
        Click("FAV");
        host_.AnswerDialog(forms::DialogAnswer::File(file));
        w_.Import.UserClick();
    }
    void Delete(const std::string& key) {
        if (key.empty()) return;
        Click(key);
        w_.mDelete.UserClick();
    }
    void EmptyBin() {
        Click("*WASTE");
        if (w_.mEmptyTrash.Enabled()) w_.mEmptyTrash.UserClick();
    }

private:
    forms::ScriptedHost& host_;
    vykbv::FrmSelectQry& w_;
};

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "work" && argc >= 5) || (mode == "show" && argc == 3))) {
        std::cerr << "usage: favourites_worker work <journal> <rounds> <favourites file>... | show <file>\n";
        return 2;
    }
    // Every question gets its default answer (Yes to the overwrite of an import).
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    vykbv::Globals g;
    g.AppEXEName = "VykBv";
    g.AppPath = App.Path();
    vykbv::FrmSelectQry w(g);
    try {
        w.Load();
    } catch (const forms::ProgramEnd& end) {
        std::cerr << "the window did not start (" << end.Code() << ")\n";
        return 1;
    }
    g.bSuppressTreeEvents = false;
    forms::MessageLoop::Get().Advance(200);
    if (mode == "show") {
        std::ofstream(argv[2], std::ios::binary) << Snapshot(w) << "\n";
        w.Unload();
        return 0;
    }
    const std::string journal = argv[2];
    const int rounds = std::atoi(argv[3]);
    const std::vector<std::string> files(argv + 4, argv + argc);
    Session s(host, w);
    const auto done = [&] {
        if (!Append(journal, Snapshot(w))) std::exit(3);
    };
    done();
    for (int round = 0; round < rounds; ++round) {
        s.Import(files[static_cast<std::size_t>(round) % files.size()]);
        done();
        const std::string folder = s.FirstChild("FAV", true);
        s.CutOrCopyAndPaste(w.mCut, s.FirstChild("FAV", false), folder);
        done();
        s.CutOrCopyAndPaste(w.mCopy, folder, "FAV");
        done();
        s.CutOrCopyAndPaste(w.mCut, s.FirstChild(folder, false), "*WASTE");
        done();
        s.Delete(s.FirstChild("FAV", true));
        done();
        s.CutOrCopyAndPaste(w.mCut, s.FirstChild("*WASTE", true), "FAV");
        done();
        s.EmptyBin();
        done();
    }
    w.Unload();
    return 0;
}
