/*
 * Holds the field names of a subject's three record files as constant tables and hands them out as
 * one read-only view. A name's position is its field's position in the record, so moving or
 * dropping one shifts the labels after it. The tables last as long as the program, so the view and
 * the spans inside it stay valid.
 */
#include "records/SubjectRecords.hpp"

namespace orx {

namespace {

constexpr std::string_view statisticsFieldNames[] = {
    "Last Name",          "First Name/MI",         "Birth Date",   "Aliases",
    "Loyalty Index",      "Rating",                "Last Known Address", "City",
    "State",              "Zip",                   "Phone",        "Remarks",
    "Political Affiliation", "Activity",           "Sexual Orientation", "Last Known Occupation",
    "Security Clearance Yes", "Security Clearance No", "Level",     "Risk Factor",
    "Arrest Record",
};

// Five sections of three lines each.
constexpr std::string_view historyFieldNames[] = {
    "Military Background 1",   "Military Background 2",   "Military Background 3",
    "Employment Background 1", "Employment Background 2", "Employment Background 3",
    "Marital Background 1",    "Marital Background 2",    "Marital Background 3",
    "Criminal Background 1",   "Criminal Background 2",   "Criminal Background 3",
    "Other 1",                 "Other 2",                 "Other 3",
};

// The form spells "Surviellance" so, and the names follow the form.
constexpr std::string_view investigationFieldNames[] = {
    "Surviellance Ordered By", "Telephone Tap Type", "Other Procedures", "Remarks 1",
    "Remarks 2",               "Remarks 3",          "Remarks 4",        "Remarks 5",
};

// statisticsKind and historyKind are indexes into this array, so the first two rows must keep
// their places.
constexpr SubjectRecordKind kinds[] = {
    {"Personal Statistics", "DAT", statisticsFieldNames},
    {"Personal History", "HST", historyFieldNames},
    {"Investigative File", "INV", investigationFieldNames},
};

}  // namespace

std::span<const SubjectRecordKind> subjectRecordKinds() { return kinds; }

}  // namespace orx
