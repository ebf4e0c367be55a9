// Test support for the variable dialogs: a fresh machine folder with the brand's settings root, a
// report tree with one selected favourite, and an opener form holding a variable grid and its
// in-cell editor.
#pragma once

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/forms/FlexGrid.h"
#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/TextBox.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportTree.h"

namespace vykbv::testing {

// Builds what a variable dialog needs around it: settings, a tree that knows one favourite, and a
// form with a grid, an editor and check pictures. SetUp links the tree into the shared Globals and
// places the grid on a cell, then tests drive the code and look at the registry through Read and
// Put. Both helpers work under the favourite's own path, so checks see what the code under test
// stored.
class OneNodeTree : public ReportTree {
public:
    explicit OneNodeTree(std::string key) : key_(std::move(key)) {}
    std::optional<TreeNodeFacts> FindNode(const std::string& key) const override {
        if (key != key_) return std::nullopt;
        return TreeNodeFacts{key_, "report", "NotePad", "FAV", {}, {}, {}};
    }
    // Asks FindNode for its own key, so there is a selection in each test.
    std::optional<TreeNodeFacts> SelectedNode() const override { return FindNode(key_); }
    std::string GetLocalQuery(bool) override { return ""; } // the person cancels

private:
    std::string key_;
};

class Opener : public forms::Form {
public:
    Opener() : forms::Form("frmTabProp") {
        // The key and the picture's Id are the same word, so a test can compare a cell's
        // CellPicture().Id with "check" or "uncheck".
        Image_checkBox.Add(-1, "check", forms::Picture{"check"});
        Image_checkBox.Add(-1, "uncheck", forms::Picture{"uncheck"});
    }
    forms::FlexGrid MSFlexGrid1{*this, "MSFlexGrid1"};
    forms::TextBox TxtInput{*this, "TxtInput"};
    forms::ImageList Image_checkBox{*this, "Image_checkBox"};
};

class VariableDialogTest : public vyktest::MachineFolderTest {
protected:
    static constexpr const char* kKey = "*??77";
    void SetUp() override {
        g.AppEXEName = "vykbv";
        SetBrandSettings(g);
        g.Tree = &tree;
        opener.Load();
        opener.MSFlexGrid1.SetCols(4);
        opener.MSFlexGrid1.SetRows(4);
        // Row 2 is the variable number the dialogs work on: a list saved from here lands in VarL2.
        opener.MSFlexGrid1.SetRow(2);
        opener.MSFlexGrid1.SetCol(2);
    }
    // A sub such as "S2" is added as a further path level below the favourite; left empty, the
    // favourite's own values are read.
    std::string Read(const std::string& name, const std::string& sub = "") {
        return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, kKey) + (sub.empty() ? "" : "\\" + sub), name);
    }
    bool Put(const std::string& name, const std::string& value, const std::string& sub = "") {
        return SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, kKey) + (sub.empty() ? "" : "\\" + sub), name,
                                value);
    }
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    Globals g;
    OneNodeTree tree{kKey};
    Opener opener;
};

} // namespace vykbv::testing
