// Late binding against an in-process server class: names, ids, arguments, errors, enumeration,
// the early-bound face and the message-pump hook.
#include "platform/com/dispatch.h"

#include <gtest/gtest.h>

#include "platform/com/pump.h"

using namespace vyk::com;

namespace {

// Drives a small server class, Sheet, through Object by member name or dispatch id, and checks
// what the calls return, raise and write back. Sheet's member table ties names, parameter names
// and ids to C++ functions; a call finds its member there, has its arguments converted to the
// function's parameter types and gets the result as a Variant. The same instance is also reached
// through ISheet, to show that both routes share one state. Counter adds handlers written as
// lambdas and direct calls of Invoke. ErrorOf gives the number of a raised VbError, or 0 if there
// was none.
long ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const VbError& e) {
        return e.Number();
    }
    return 0;
}

// The early-bound face of Sheet, as a type library would declare it.
struct ISheet : IDispatch {
    // Identifies the interface when As<ISheet>() asks an object for its typed face.
    static constexpr IID kIid{0x1b8e6a52, 0x7c3d, 0x4e21, {0x8f, 0x10, 0x5a, 0x2b, 0x3c, 0x4d, 0x5e, 0x6f}};
    virtual void SetCell(std::int32_t row, std::int32_t column, const Variant& value) = 0;
    virtual Variant Cell(std::int32_t row, std::int32_t column) = 0;
};

// Shared by all the tests in the program, so a test has to compare it with the value read at its
// own start and not with 0.
int gSheetsDestroyed = 0;

// With ISheet as its base, one object serves typed calls through the virtual functions and
// late-bound calls through Members().
class Sheet final : public Dispatchable<Sheet, ISheet> {
public:
    ~Sheet() override { ++gSheetsDestroyed; }

    static const MemberTable<Sheet>& Members() {
        // The order of the rows matters: a member without Id() gets its position, counted from 1,
        // as its dispatch id. Cells is 1, Name 2 and Fill 3, and a new row ahead of them would
        // shift the ids that the tests call. _NewEnum is the exception, with its reserved id.
        static const MemberTable<Sheet> table{
            Property<Sheet>("Cells", &Sheet::Cell, &Sheet::SetCell).Params({"row", "column"}),
            Field<Sheet>("Name", &Sheet::name_).Default(),
            Method<Sheet>("Fill", &Sheet::Fill).Params({"first", "last", "text"}),
            Method<Sheet>("Normalise", &Sheet::Normalise),
            Method<Sheet>("Sum", &Sheet::Sum),
            ObjectProperty<Sheet>("Parent", &Sheet::GetParent, &Sheet::SetParent),
            NewEnum<Sheet>(&Sheet::Names),
            Method<Sheet>("Divide", &Sheet::Divide).Id(100),
            Method<Sheet>("Labels", &Sheet::Labels),
        };
        return table;
    }

    void SetCell(std::int32_t row, std::int32_t column, const Variant& value) override {
        cells_[{row, column}] = value;
    }
    Variant Cell(std::int32_t row, std::int32_t column) override {
        // Looks the cell up with find, because operator[] would add an entry for each cell merely
        // read. A cell never set reads as an empty Variant.
        auto it = cells_.find({row, column});
        return it == cells_.end() ? Variant() : it->second;
    }

private:
    // Fills rows first..last of column 1 with text (default: the row number).
    std::int32_t Fill(std::int32_t first, std::optional<std::int32_t> last, std::optional<std::string> text) {
        // Without last, only the row first is filled.
        std::int32_t end = last.value_or(first);
        for (std::int32_t r = first; r <= end; ++r) cells_[{r, 1}] = text ? Variant(*text) : Variant(r);
        return end - first + 1;
    }
    // Trims and upper-cases the caller's variable in place; returns its old length.
    std::int32_t Normalise(std::string& text) {
        std::int32_t old = static_cast<std::int32_t>(text.size());
        std::string out;
        for (char c : text)
            if (c != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Assigning to the reference is what lets the new text reach a caller who used ByRef.
        text = out;
        return old;
    }
    // ParamArray-style: sums every argument.
    double Sum(CallArgs& args) {
        double total = 0;
        // Each argument is converted on its own, so numbers and numeric texts mix: 1, "2" and 3.5
        // add up to 6.5.
        for (std::size_t i = 0; i < args.Count(); ++i) total += CDbl(args[i]);
        return total;
    }
    Object GetParent() { return parent_; }
    void SetParent(Object parent) { parent_ = std::move(parent); }
    std::vector<Variant> Names() { return {Variant("a"), Variant("b"), Variant("c")}; }
    double Divide(double a, double b) {
        // Division of doubles by zero gives infinity or NaN without any error, so VB's error has
        // to be raised explicitly.
        if (b == 0) RaiseVbError(vbErrDivisionByZero, "", "Sheet");
        return a / b;
    }

    std::vector<std::string> Labels(const std::optional<std::string>& prefix) {
        return {prefix.value_or("") + "A", prefix.value_or("") + "B"};
    }

    std::string name_ = "Sheet1";
    std::map<std::pair<std::int32_t, std::int32_t>, Variant> cells_;
    Object parent_;
};

} // namespace

TEST(LateBinding, MembersByNameInAnyCase) {
    Object sheet(MakeObject<Sheet>());
    sheet.Let("cells", 2, 3, "x");
    EXPECT_EQ(CStr(sheet.Get("CELLS", 2, 3)), "x");
    EXPECT_TRUE(sheet.Get("Cells", 9, 9).IsEmpty());
    EXPECT_EQ(CStr(sheet.Get("name")), "Sheet1");
    sheet.Let("NAME", "Data");
    EXPECT_EQ(CStr(sheet.Value()), "Data"); // the default member
    EXPECT_EQ(CStr(Variant(sheet)), "Data"); // a conversion goes through it too
    EXPECT_EQ(ErrorOf([&] { sheet.Call("NoSuchThing"); }), 438);
}

TEST(LateBinding, DispatchIdsArePositionsUnlessGiven) {
    Object sheet(MakeObject<Sheet>());
    EXPECT_EQ(MemberId(sheet.get(), "Cells"), 1);
    EXPECT_EQ(MemberId(sheet.get(), "Name"), 2);
    EXPECT_EQ(MemberId(sheet.get(), "Fill"), 3);
    EXPECT_EQ(MemberId(sheet.get(), "_NewEnum"), DISPID_NEWENUM);
    EXPECT_EQ(MemberId(sheet.get(), "Divide"), 100);
    // Id 3 is Fill. Rows 1 to 4 each get their own number, so the call returns 4 and the cell in
    // row 4 holds 4.
    EXPECT_EQ(CLng(sheet.CallId(3, DISPATCH_METHOD, 1, 4)), 4);
    EXPECT_EQ(CLng(sheet.Get("Cells", 4, 1)), 4);
    EXPECT_DOUBLE_EQ(CDbl(sheet.CallId(100, DISPATCH_METHOD, 9, 3)), 3.0);
    EXPECT_EQ(ErrorOf([&] { sheet.CallId(77, DISPATCH_METHOD); }), 438);
}

TEST(LateBinding, OmittedAndNamedArguments) {
    Object sheet(MakeObject<Sheet>());
    EXPECT_EQ(CLng(sheet.Call("Fill", 5)), 1);                      // trailing arguments omitted
    EXPECT_EQ(CLng(sheet.Get("Cells", 5, 1)), 5);
    EXPECT_EQ(CLng(sheet.Call("Fill", 6, Missing(), "t")), 1);      // a gap in the middle
    EXPECT_EQ(CStr(sheet.Get("Cells", 6, 1)), "t");
    // Names match in any case and any order: first is 8 and last is 9, so two rows are filled.
    EXPECT_EQ(CLng(sheet.Call("Fill", Named("Text", "n"), Named("last", 9), Named("FIRST", 8))), 2);
    EXPECT_EQ(CStr(sheet.Get("Cells", 9, 1)), "n");
    EXPECT_EQ(ErrorOf([&] { sheet.Call("Fill"); }), 449);           // first is not optional
    // A fourth argument is more than Fill's three parameters take and gives 450, while an unknown
    // parameter name gives 448.
    EXPECT_EQ(ErrorOf([&] { sheet.Call("Fill", 1, 2, "x", 4); }), 450);
    EXPECT_EQ(ErrorOf([&] { sheet.Call("Fill", Named("nope", 1)); }), 448);
    EXPECT_EQ(ErrorOf([&] { sheet.Call("Fill", "abc"); }), 13);     // the callee's conversion fails
    EXPECT_DOUBLE_EQ(CDbl(sheet.Call("Sum", 1, "2", 3.5)), 6.5);
}

TEST(LateBinding, ByReferenceArgumentsWriteBack) {
    Object sheet(MakeObject<Sheet>());
    std::string typed = " ab c ";
    // The old length is 6, counting all the spaces. Those inside the text go too, not just the
    // ones at the ends.
    EXPECT_EQ(CLng(sheet.Call("Normalise", ByRef(typed))), 6);
    EXPECT_EQ(typed, "ABC");
    Variant variable(" x y ");
    // Normalise takes a std::string&, so the text changed by the call has to be carried back into
    // the Variant.
    sheet.Call("Normalise", ByRef(variable));
    EXPECT_EQ(variable.Text(), "XY");
    Variant byValue(" q ");
    sheet.Call("Normalise", byValue);
    EXPECT_EQ(byValue.Text(), " q "); // passed by value: untouched
}

TEST(LateBinding, ServerErrorsArriveWithTheirDetails) {
    Object sheet(MakeObject<Sheet>());
    try {
        sheet.Call("Divide", 1, 0);
        // Reached only when the call raised nothing; without it, a missing error would let the
        // test pass.
        FAIL() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number(), 11);
        EXPECT_EQ(e.Description(), "Division by zero");
        EXPECT_EQ(e.Source(), "Sheet");
    }
    // The next failure carries its own details, none of the one before.
    try {
        sheet.CallId(999, DISPATCH_METHOD, 1);
        FAIL() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number(), 438);
        EXPECT_NE(e.Source(), "Sheet");
    }
    // A default Object refers to no server, so the call gives 91 and not a member error such as
    // 438.
    Object nothing;
    EXPECT_EQ(ErrorOf([&] { nothing.Call("Fill", 1); }), 91);
}

TEST(LateBinding, ArrayResultsAndFlagsOfEitherKind) {
    Object sheet(MakeObject<Sheet>());
    Variant labels = sheet.Call("Labels", "x");
    ASSERT_TRUE(labels.IsArray());
    // The returned vector arrives as an array that counts from 0, which puts "xB" at index 1.
    EXPECT_EQ(LBound(labels), 0);
    EXPECT_EQ(UBound(labels), 1);
    EXPECT_EQ(labels.Array()[1].Text(), "xB");
    DISPID labelsId = MemberId(sheet.get(), "labels");
    // A property get of a method, and a method call of a property, both reach the member.
    EXPECT_EQ(CStr(sheet.CallId(labelsId, DISPATCH_PROPERTYGET).Array()[0]), "A");
    EXPECT_EQ(CStr(sheet.CallId(MemberId(sheet.get(), "Name"), DISPATCH_METHOD)), "Sheet1");
    // Get and method call stand in for each other, but a put does not: Labels has nothing to
    // assign to.
    EXPECT_EQ(ErrorOf([&] { sheet.CallId(labelsId, DISPATCH_PROPERTYPUT, 1); }), 438);
}

TEST(LateBinding, ObjectPropertiesAndIdentity) {
    Object parent(MakeObject<Sheet>());
    Object child(MakeObject<Sheet>());
    parent.Let("Name", "Parent");
    child.Set("Parent", parent);
    Object back = Object::FromVariant(child.Get("Parent"));
    // The reference that came back through a Variant equals the one put in, while another Sheet
    // does not.
    EXPECT_TRUE(back == parent);
    EXPECT_FALSE(back == child);
    EXPECT_EQ(CStr(back.Get("Name")), "Parent");
    EXPECT_EQ(ErrorOf([] { Object::FromVariant(Variant(3)); }), 424);
}

TEST(LateBinding, ForEachWalksTheCollection) {
    Object sheet(MakeObject<Sheet>());
    std::string seen;
    sheet.ForEach([&](const Variant& v) {
        seen += CStr(v);
        return true;
    });
    EXPECT_EQ(seen, "abc");
    seen.clear();
    sheet.ForEach([&](const Variant& v) {
        seen += CStr(v);
        return seen.size() < 2; // Exit For after the second
    });
    EXPECT_EQ(seen, "ab");
    std::string fromArray;
    // Labels returns an array and not an object, and ForEachIn walks its elements. A plain number
    // such as 5 raises 13.
    ForEachIn(sheet.Call("Labels"), [&](const Variant& v) {
        fromArray += CStr(v);
        return true;
    });
    EXPECT_EQ(fromArray, "AB");
    EXPECT_EQ(ErrorOf([] { ForEachIn(Variant(5), [](const Variant&) { return true; }); }), 13);
}

TEST(LateBinding, CallByNameWithEachCallType) {
    Object sheet(MakeObject<Sheet>());
    Arg letArgs[] = {Arg(Variant("Renamed"))};
    CallByName(sheet, "Name", CallType::Let, letArgs);
    EXPECT_EQ(CStr(CallByName(sheet, "name", CallType::Get)), "Renamed");
    // The arguments stand in the order of the parameters: first is 3 and last is 4, which fills
    // two rows. Reversed, the loop in Fill would not run and the result would be 0.
    Arg fillArgs[] = {Arg(Variant(3)), Arg(Variant(4))};
    EXPECT_EQ(CLng(CallByName(sheet, "Fill", CallType::Method, fillArgs)), 2);
}

TEST(EarlyBinding, TypedFaceIsTheSameObject) {
    int destroyedBefore = gSheetsDestroyed;
    {
        Object late(MakeObject<Sheet>());
        ComPtr<ISheet> early = late.As<ISheet>();
        // An assertion and not an expectation, because the next lines dereference the pointer.
        ASSERT_TRUE(early);
        early->SetCell(1, 1, Variant("early"));
        EXPECT_EQ(CStr(late.Get("Cells", 1, 1)), "early");
        late.Let("Cells", 1, 2, 12);
        EXPECT_EQ(CLng(early->Cell(1, 2)), 12);
        // Sheet can be enumerated, but through its _NewEnum member and not as an interface of its
        // own. As gives an empty pointer here and does not raise.
        EXPECT_FALSE(late.As<IEnumVARIANT>());
        // Drops the late-bound reference. The object lives on through early, which lets go at the
        // end of the block, and only then does the count go up by one.
        late = Object();
        EXPECT_EQ(gSheetsDestroyed, destroyedBefore); // the typed reference still holds it
    }
    EXPECT_EQ(gSheetsDestroyed, destroyedBefore + 1);
}

TEST(PumpHook, RunsPendingWorkOnceAndNotRecursively) {
    int runs = 0;
    // The old hook is kept so that it can be put back: this one refers to the local runs and must
    // not stay installed after the test.
    PumpHook previous = SetPumpHook([&] {
        ++runs;
        PumpPendingWork(); // a nested pump does nothing
    });
    PumpPendingWork();
    PumpPendingWork();
    EXPECT_EQ(runs, 2);
    SetPumpHook(previous);
    PumpPendingWork();
    EXPECT_EQ(runs, 2);
}

namespace {

// Handlers of every shape: a member function, a small lambda kept inline, a lambda whose
// capture is too big to keep inline, and a void method.
class Counter final : public Dispatchable<Counter> {
public:
    static const MemberTable<Counter>& Members() {
        static const std::string greeting = "hello, ";
        // Built once, on first use, and shared by all Counter objects. The lambdas therefore get
        // the object as their first parameter instead of capturing it.
        static const MemberTable<Counter> table{
            Method<Counter>("Add", &Counter::Add),
            Method<Counter>("Twice", [](Counter& self, CallArgs& a) { return Variant(2 * CLng(a[0]) + self.total_); }),
            Method<Counter>("Greet", [text = greeting + "there: "](Counter&, CallArgs& a) { return Variant(text + CStr(a[0])); }),
            PropertyGet<Counter>("Total", &Counter::Total),
        };
        return table;
    }

private:
    void Add(std::int32_t n) { total_ += n; }
    std::int32_t Total() const { return total_; }
    std::int32_t total_ = 0;
};

} // namespace

TEST(LateBinding, HandlersOfEveryShapeAndTheirResults) {
    Object counter(DispatchPtr(MakeObject<Counter>()));
    EXPECT_TRUE(counter.Call("Add", 5).IsEmpty());
    counter.Call("Add", Variant("7")); // converted to the parameter's type
    EXPECT_EQ(CLng(counter.Get("Total")), 12);
    // Twice 4 plus the total of 12 gives 20.
    EXPECT_EQ(CLng(counter.Call("Twice", 4)), 20);
    EXPECT_EQ(CStr(counter.Call("Greet", "Ann")), "hello, there: Ann");

    // A void method leaves a result that held something empty; without a result slot it still runs.
    DISPID add = MemberId(counter.get(), "add");
    Variant arg(1);
    // Invoke is called directly from here on, so that the test can choose the result pointer
    // itself, null included.
    DISPPARAMS params;
    params.rgvarg = &arg;
    params.cArgs = 1;
    // Starts with a text, so a result that Invoke left untouched would be noticed.
    Variant result("stale");
    EXPECT_EQ(counter.get()->Invoke(add, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_EQ(counter.get()->Invoke(add, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    // 12 from before plus 1 for each of the two Invoke calls, which proves that the one without a
    // result slot ran too.
    EXPECT_EQ(CLng(counter.Get("Total")), 14);
    DISPID greet = MemberId(counter.get(), "Greet");
    // Greet does produce a value, and with nowhere to put it the call must still succeed.
    EXPECT_EQ(counter.get()->Invoke(greet, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
}
