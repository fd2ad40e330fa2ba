/*
 * Table test of complete_save_path. Each case gives a chosen path, a filter list and a selected
 * index, and the loop compares the returned path with the expected one. When a case fails it
 * prints the chosen path and the index, so the case can be found in the table.
 */
#include "platform/services/file_filters.hpp"

#include <gtest/gtest.h>

namespace trelluna {
namespace {

// Shared filter lists: one with a single extension, one kind with two extensions, a project filter
// followed by a catch-all "*", and two filters whose extensions differ.
const std::vector<FileFilter> kProject = {{"Trelluna 360 Project", {"trelluna"}}};
const std::vector<FileFilter> kImage = {{"Image", {"jpg", "jpeg"}}};
const std::vector<FileFilter> kProjectOrAll = {{"Trelluna 360 Project", {"trelluna"}},
                                               {"All files", {"*"}}};
const std::vector<FileFilter> kArchiveOrPage = {{"ZIP", {"zip"}}, {"HTML", {"html", "htm"}}};

TEST(CompleteSavePath, AppendsTheSelectedFiltersFirstExtensionToANameWithoutOne) {
    struct Case {
        const char* chosen;
        // A reference is enough, because every list the cases use, the shared constants and the
        // locals declared just above the table, outlives the loop.
        const std::vector<FileFilter>& filters;
        std::size_t selected;
        const char* want;
    };
    const std::vector<FileFilter> none;
    // A filter that names no extension at all, for the case where nothing can be appended.
    const std::vector<FileFilter> no_extensions = {{"Anything", {}}};
    // Only the end of the name counts, so "villa.trelluna.bak" gets another extension, while
    // "Villa.TRELLUNA" is kept because letter case is ignored.
    const Case cases[] = {
        {"/home/u/villa-desktop", kProject, 0, "/home/u/villa-desktop.trelluna"},
        // A dot is not an extension unless a filter names it.
        {"/home/u/villa.v2", kProject, 0, "/home/u/villa.v2.trelluna"},
        {"/home/u/my.tour", kProject, 0, "/home/u/my.tour.trelluna"},
        {"/home/u/villa.", kProject, 0, "/home/u/villa.trelluna"},
        {"/home/u/villa.trelluna.bak", kProject, 0, "/home/u/villa.trelluna.bak.trelluna"},
        {"/home/u/villa.trelluna", kProject, 0, "/home/u/villa.trelluna"},
        {"/home/u/Villa.TRELLUNA", kProject, 0, "/home/u/Villa.TRELLUNA"},
        {"/home/u/trelluna", kProject, 0, "/home/u/trelluna.trelluna"},
        {"/home/u/shot", kImage, 0, "/home/u/shot.jpg"},
        {"/home/u/shot.JPEG", kImage, 0, "/home/u/shot.JPEG"},
        // Any filter's extension stands; a missing one comes from the selected filter.
        {"/home/u/tour.htm", kArchiveOrPage, 0, "/home/u/tour.htm"},
        {"/home/u/tour", kArchiveOrPage, 1, "/home/u/tour.html"},
        {"/home/u/tour", kArchiveOrPage, 7, "/home/u/tour.zip"},
        // Nothing to complete with.
        {"/home/u/villa", none, 0, "/home/u/villa"},
        {"/home/u/villa", kProjectOrAll, 1, "/home/u/villa"},
        {"/home/u/villa", no_extensions, 0, "/home/u/villa"},
        {"/home/u/villa", kProjectOrAll, 0, "/home/u/villa.trelluna"},
    };
    // Both sides are compared as paths, so the expected text goes through the same path type the
    // function returns.
    for (const Case& c : cases)
        EXPECT_EQ(complete_save_path(c.chosen, c.filters, c.selected),
                  std::filesystem::path(c.want))
            << c.chosen << " with filter " << c.selected;
}

}  // namespace
}  // namespace trelluna
