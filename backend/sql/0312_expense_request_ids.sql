-- The id a client gives one attempt to record a new expense. The same attempt sent again, its
-- answer lost on the way back, finds the expense it recorded instead of paying it twice
-- (domains/12_expenses.sql, create_expense). Expenses written without one keep NULL.
-- The table is readable whole by signed-in users (0130), so the new column needs no grant.
ALTER TABLE public.expenses ADD COLUMN request_id uuid;
CREATE UNIQUE INDEX expenses_request_id_key ON public.expenses (business_id, request_id)
  WHERE request_id IS NOT NULL;

-- create_expense takes the id as a new last parameter; the domain file defines it anew.
DROP FUNCTION IF EXISTS public.create_expense(text, numeric, text, text, text, text, numeric, boolean, uuid);
