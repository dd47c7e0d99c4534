#include "query/settings_check.h"

#include "config/settings.h"
#include "query/check_context.h"

namespace tolvane::query {

int CheckSettings(int columns) {
  ClearFindings();
  CheckContext context;
  context.Main = CheckedFile{settings.IniFile, ScanIniFile(settings.IniFile), 0, true};
  bool additional = settings.AddIniFile[0] != '\0';
  context.Additional =
      CheckedFile{settings.AddIniFile, additional ? ScanIniFile(settings.AddIniFile) : IniScan{}, 1,
                  additional};
  context.Columns = columns;
  // The checks of [App's] ask the record of the loading's reads, which the place table's reads
  // come after.
  CheckFiles(context);
  CheckNames(context);
  CheckAppValues(context);
  CheckChildSetup(context);
  CheckPlaceTable(context);
  CheckStatusLine(context);
  return WriteFindings();
}

}  // namespace tolvane::query
