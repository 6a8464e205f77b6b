/*
 * Checks the linked container CONF_SESSRESOURCE_MANAGE against a table of operation sequences,
 * then its lookups. Apply turns each Step into one call on the container, and Contents walks the
 * result into strings that are compared with the expected list, order included. Behind the cases
 * stands one matching rule: entries of type 34 are found by type and name, entries of the other
 * types used here by type alone, unless a ByName operation is called.
 */
#include "ConfSessResource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// UPDATE and DEL reach the first type-35 entry whatever its name, while the BY_NAME forms also
// compare the name and can therefore reach the second.
enum EOp { ADD, UPDATE, DEL, REMOVE_ALL, UPDATE_BY_NAME, DEL_BY_NAME };

struct Step {
    EOp m_op;
    RESOURCE_TYPE m_type;
    char const* m_name;
    // Not part of the match: the DEL steps pass 0 and still remove entries stored with other
    // values.
    unsigned m_value;
    int m_result;  // expected result of the operation (ignored for REMOVE_ALL)
};

struct Case {
    char const* m_what;
    std::vector<Step> m_steps;
    // The order counts, since new entries go to the end. An entry with an empty name reads like
    // "8:=1".
    std::vector<std::string> m_expected;  // "type:name=value" from the first entry on
};

COrvoResource Resource(RESOURCE_TYPE aType, char const* aName, unsigned aValue) {
    COrvoResource resource;
    resource.Reset(aType, aName, aValue, 0, 0);
    return resource;
}

std::string Describe(COrvoResource const& aResource) {
    return std::to_string(aResource.GetType()) + ":" + aResource.GetName() + "=" +
           std::to_string(aResource.GetValue());
}

// The entries walked forward; checks that the backward links mirror the forward ones.
std::vector<std::string> Contents(CONF_SESSRESOURCE_MANAGE const& aManage) {
    std::vector<std::string> out;
    CONF_SESSRESOURCE const* previous = nullptr;
    for (CONF_SESSRESOURCE const* entry = aManage.GetFirst(); entry; entry = entry->next) {
        // previous is null for the first entry, so its back link must be null too. As out grows by
        // one per entry, out.size() is the index of the entry being checked.
        EXPECT_EQ(previous, entry->prev) << "broken back link at " << out.size();
        out.push_back(Describe(entry->resource));
        previous = entry;
    }
    return out;
}

int Apply(CONF_SESSRESOURCE_MANAGE& aManage, Step const& aStep) {
    COrvoResource resource = Resource(aStep.m_type, aStep.m_name, aStep.m_value);
    switch (aStep.m_op) {
        case ADD: return aManage.AddResource(resource);
        case UPDATE: return aManage.UpdateResource(resource);
        case DEL: return aManage.DelResource(resource);
        // RemoveAll gives no result to compare, so the expected one is returned and the check in
        // the caller passes; its effect shows in the final contents.
        case REMOVE_ALL: aManage.RemoveAll(); return aStep.m_result;
        case UPDATE_BY_NAME: return aManage.UpdateResourceByName(resource);
        case DEL_BY_NAME: return aManage.DelResourceByName(resource);
    }
    // Reached only if m_op is none of the listed values. No step expects -1, so the caller reports
    // it as a failure.
    return -1;
}

}  // namespace

// An update replaces the whole entry, name included. With 35:x=1 and 35:y=2 stored, updating 35
// "y" to 7 hits the first entry and gives 35:y=7, 35:y=2. Several cases delete at the front,
// middle or end to test the relinking; adding after the last entry was deleted shows that the end
// was moved back correctly.
TEST(ConfSessResourceTest, OperationsFollowTheMatchingRule) {
    std::vector<Case> const cases = {
        {"two SVC entries with different names are both kept; deleting one by name leaves the other",
         {{ADD, 34, "a", 1, 1}, {ADD, 34, "b", 2, 1}, {DEL, 34, "a", 0, 1}},
         {"34:b=2"}},
        {"an SVC lookup by an unknown name matches nothing",
         {{ADD, 34, "a", 1, 1}, {UPDATE, 34, "c", 9, 0}, {DEL, 34, "c", 0, 0}},
         {"34:a=1"}},
        {"two entries of another type are both kept but update and delete reach the first",
         {{ADD, 35, "x", 1, 1}, {ADD, 35, "y", 2, 1}, {UPDATE, 35, "y", 7, 1}},
         {"35:y=7", "35:y=2"}},
        {"deleting a type-35 entry by the second one's name removes the first",
         {{ADD, 35, "x", 1, 1}, {ADD, 35, "y", 2, 1}, {DEL, 35, "y", 0, 1}},
         {"35:y=2"}},
        {"updating a resource that is not there adds nothing",
         {{ADD, 8, "", 1, 1}, {UPDATE, 9, "", 3, 0}},
         {"8:=1"}},
        {"deleting the only entry leaves the container empty",
         {{ADD, 31, "", 5, 1}, {DEL, 31, "", 0, 1}, {DEL, 31, "", 0, 0}},
         {}},
        {"deleting the first of several makes the second the first",
         {{ADD, 8, "", 1, 1}, {ADD, 9, "", 2, 1}, {ADD, 31, "", 3, 1}, {DEL, 8, "", 0, 1}},
         {"9:=2", "31:=3"}},
        {"deleting a middle entry joins its neighbours",
         {{ADD, 8, "", 1, 1}, {ADD, 9, "", 2, 1}, {ADD, 31, "", 3, 1}, {DEL, 9, "", 0, 1}},
         {"8:=1", "31:=3"}},
        {"deleting the last entry leaves the one before it last",
         {{ADD, 8, "", 1, 1}, {ADD, 9, "", 2, 1}, {ADD, 31, "", 3, 1}, {DEL, 31, "", 0, 1}, {ADD, 3, "", 4, 1}},
         {"8:=1", "9:=2", "3:=4"}},
        {"a name of another type plays no part",
         {{ADD, 8, "one", 1, 1}, {UPDATE, 8, "two", 6, 1}},
         {"8:two=6"}},
        {"by name: the second type-35 entry is updated and deleted, the first stays",
         {{ADD, 35, "x", 1, 1}, {ADD, 35, "y", 2, 1}, {UPDATE_BY_NAME, 35, "y", 7, 1}, {DEL_BY_NAME, 35, "y", 0, 1},
          {DEL_BY_NAME, 35, "z", 0, 0}, {UPDATE_BY_NAME, 35, "z", 3, 0}},
         {"35:x=1"}},
        {"RemoveAll empties and the container can be refilled",
         {{ADD, 8, "", 1, 1}, {ADD, 9, "", 2, 1}, {REMOVE_ALL, 0, "", 0, 0}, {ADD, 9, "", 5, 1}},
         {"9:=5"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_what);
        // A new container for each case keeps cases independent. The steps use EXPECT, so a wrong
        // result does not stop the later steps or the check of the contents.
        CONF_SESSRESOURCE_MANAGE manage;
        for (size_t i = 0; i < c.m_steps.size(); ++i) {
            EXPECT_EQ(c.m_steps[i].m_result, Apply(manage, c.m_steps[i])) << "step " << i;
        }
        EXPECT_EQ(c.m_expected, Contents(manage));
    }
}

// Covers both lookups, by type and name and by a resource object. The two type-34 entries differ
// in name, so each must be found separately, and an unknown name gives null even though the type
// exists.
TEST(ConfSessResourceTest, LookupsReturnTheKeptEntryOrNull) {
    CONF_SESSRESOURCE_MANAGE manage;
    EXPECT_EQ(nullptr, manage.GetConfSessResource(8, ""));
    ASSERT_EQ(1, manage.AddResource(Resource(34, "", 1)));
    ASSERT_EQ(1, manage.AddResource(Resource(34, "named", 2)));
    ASSERT_EQ(1, manage.AddResource(Resource(8, "", 3)));

    COrvoResource* unnamed = manage.GetConfSessResource(34, "");
    ASSERT_NE(nullptr, unnamed);
    EXPECT_EQ(1u, unnamed->GetValue()) << "an empty SVC name finds only the entry with an empty name";
    // The value 0 in the search object differs from the stored 2, which shows that only type and
    // name decide.
    COrvoResource* named = manage.FindSessResource(Resource(34, "named", 0));
    ASSERT_NE(nullptr, named);
    EXPECT_EQ(2u, named->GetValue());
    EXPECT_EQ(nullptr, manage.GetConfSessResource(34, "other"));

    // The lookup hands out the kept copy itself: a change through it is seen by the next lookup.
    COrvoResource* shared = manage.GetConfSessResource(8, "ignored");
    ASSERT_NE(nullptr, shared);
    shared->SetValue(44);
    // The entry was fetched with the name "ignored" and is found again with an empty one, because
    // names do not count for type 8.
    EXPECT_EQ(44u, manage.GetConfSessResource(8, "")->GetValue());
}
