int odbc_pick_placeholder;
