// Class objects: one per element type. A class object makes the elements of its type, answers
// their type and default name, and describes their properties from a static property table that
// is loaded on first use and indexed by id and by upper-cased name.
#pragma once

#include "plotter/element.h"

#include <map>

class LvElementCls : public LvAddRefImpl, public LiClassInfo {
public:
    virtual int GetElementType() const = 0;
    virtual CStringW GetDefaultName() const = 0;
    // Appends the class's property infos to list.
    virtual bool LoadPropertySet(LvPropertyInfoDLP* list) = 0;
    virtual bool QueryFlag(void*) { return false; }
    // A new element with one reference for the caller; raises std::bad_alloc when memory is short.
    virtual LvElement* CreateElement(const CStringW& name, LvGraphicCanvas* canvas) = 0;
    // CreateElement with a shortage of memory answered as no element.
    LvElement* CreateElementNoThrow(const CStringW& name, LvGraphicCanvas* canvas);

    bool GetPropertyName(std::int32_t id, CStringW& out) override;
    bool GetPropertyDispId(const CStringW& name, std::int32_t* id) override;
    bool GetPropertySet(LvPropertyInfoDLP* list) override;
    LvPropertyInfo* GetProperyInfo(std::int32_t id) override;

    void InitSet();
    void InitIdLookup();
    void InitNameLookup();
    // Forgets the loaded set, so the next query loads it again.
    void ClearCache();

protected:
    ~LvElementCls() override;
    // Loads table through a temporary element whose fields hold the defaults.
    static bool LoadTable(const tagPROPINITDATA* table, LvElement& prototype, LvPropertyInfoDLP* list);

private:
    bool m_setLoaded = false;
    bool m_idIndexBuilt = false;
    bool m_nameIndexBuilt = false;
    LvPropertyInfoDLP m_set;
    std::map<std::int32_t, LvPropertyInfo*> m_byId;
    std::map<std::u16string, LvPropertyInfo*> m_byName;
};

class LvAxisCls : public LvElementCls {
public:
    enum LeType { VALUE_AXIS = 0, LABEL_AXIS = 1 };
    enum LeAlignment { ALIGN_X = 0, ALIGN_Y = 1, ALIGN_Z = 2 };
    static int GetAxisType(LeType kind, LeAlignment alignment);
};

// The class object of a chart type. The three chart infos are fixed for every chart class.
class LvChartCls : public LvElementCls {
public:
    virtual bool GetChartInfo1(int* info);
    virtual bool GetChartInfo2(int* info);
    virtual bool GetChartInfo3(int* info);
};

// The class object of a data-set type: it knows the series type its data sets hold.
class LvDataCls : public LvElementCls {
public:
    virtual int GetSeriesType() const = 0;
};

// The class object of a series type: it knows the point type its series hold.
class LvSeriesCls : public LvElementCls {
public:
    virtual int GetPointType() const = 0;
};

class LvPointCls : public LvElementCls {};

template <typename Elem>
class LvDataClsOf : public LvDataCls {
public:
    int GetSeriesType() const override { return Elem::kSeriesType; }
};

template <typename Elem>
class LvSeriesClsOf : public LvSeriesCls {
public:
    int GetPointType() const override { return Elem::kPointType; }
};

// The one class object of each axis type.
LvAxisCls* NewAxisCls(int type);

// A class object of one element type with a fixed property table (or none). The element is made
// bare, named and given its class; an element type with an AfterCreate step (the charts add their
// plot area) fails creation when that step fails.
template <typename Elem, typename Base = LvElementCls>
class LvTableCls : public Base {
public:
    LvTableCls(int type, const char16_t* name, const tagPROPINITDATA* table) : m_type(type), m_name(name), m_table(table) {}
    int GetElementType() const override { return m_type; }
    CStringW GetDefaultName() const override { return m_name; }
    bool LoadPropertySet(LvPropertyInfoDLP* list) override {
        if (m_table == nullptr) return true;
        Elem* prototype = new Elem();
        LvElementCls::LoadTable(m_table, *prototype, list);
        prototype->Release();
        return true;
    }
    LvElement* CreateElement(const CStringW& name, LvGraphicCanvas* canvas) override {
        Elem* elem = new Elem();
        elem->Init(name, canvas, this);
        if constexpr (requires { elem->AfterCreate(); }) {
            if (!elem->AfterCreate()) {
                elem->Release();
                return nullptr;
            }
        }
        return elem;
    }

private:
    int m_type;
    const char16_t* m_name;
    const tagPROPINITDATA* m_table;
};
