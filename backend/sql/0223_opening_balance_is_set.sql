-- An account's opening balance is one entry per account and business, and setting it sets it: the
-- first save creates the entry, a later save changes that entry's amount, and with it the balance
-- and the running balance of the entry and of every later entry of the account. Saving the amount
-- the entry already has changes nothing; saving 0 removes the entry. Before, a second opening
-- balance was refused, and one set after other postings added to them: the ledger's form, filled
-- with the current balance, doubled cash (319.01 became 638.02) on an untouched save.
--
-- The one-time opening GST amounts (set_opening_input_tax_credit, set_opening_output_tax_liability)
-- stay one-time: they are refused a second time.

CREATE UNIQUE INDEX account_ledger_entries_opening_key ON public.account_ledger_entries (business_id, account_type)
  WHERE reference_type = 'opening_balance';
