/* The file dialog that Rack's SDK ships. The stand-in shows no window: a dialog returns the answer
 * that a test or the runner gave it beforehand (standin/FileDialog.hpp), once. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    OSDIALOG_OPEN,
    OSDIALOG_OPEN_DIR,
    OSDIALOG_SAVE,
} osdialog_file_action;

typedef struct osdialog_filter_patterns {
    char* pattern;
    struct osdialog_filter_patterns* next;
} osdialog_filter_patterns;

typedef struct osdialog_filters {
    char* name;
    osdialog_filter_patterns* patterns;
    struct osdialog_filters* next;
} osdialog_filters;

/** A path to free() with free, or NULL when the user cancelled. */
char* osdialog_file(osdialog_file_action action, const char* path, const char* filename,
                    osdialog_filters* filters);

/** Reads "Name:ext1,ext2;Other:ext3" into a list that the caller frees with
 * osdialog_filters_free. */
osdialog_filters* osdialog_filters_parse(const char* str);
void osdialog_filters_free(osdialog_filters* filters);

#ifdef __cplusplus
}
#endif
